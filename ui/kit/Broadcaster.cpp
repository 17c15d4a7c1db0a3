/*
 * Keeps each link between a broadcaster and a listener in both objects' lists, so that whichever
 * is destroyed first can erase itself from the other.
 */
#include "ui/kit/Broadcaster.h"

#include <algorithm>

namespace kit {

Listener::~Listener() {
  for (Broadcaster* broadcaster : broadcasters_) std::erase(broadcaster->listeners_, this);
}

Broadcaster::~Broadcaster() {
  for (Listener* listener : listeners_) std::erase(listener->broadcasters_, this);
}

void Broadcaster::AddListener(Listener* listener) {
  // A second add of the same listener is ignored, so one message reaches it once.
  if (!listener || HasListener(listener)) return;
  listeners_.push_back(listener);
  listener->broadcasters_.push_back(this);
}

void Broadcaster::RemoveListener(Listener* listener) {
  if (!listener) return;
  std::erase(listeners_, listener);
  std::erase(listener->broadcasters_, this);
}

bool Broadcaster::HasListener(const Listener* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void Broadcaster::BroadcastMessage(MessageT message, void* param) {
  if (!broadcasting_) return;
  // A listener may remove itself or others while it listens: walk a copy and
  // skip those that are gone.
  const std::vector<Listener*> listeners = listeners_;
  // HasListener compares addresses only, so a listener destroyed meanwhile is skipped without
  // being touched. One added during the broadcast first hears the next message.
  for (Listener* listener : listeners) {
    if (HasListener(listener) && listener->IsListening()) listener->ListenToMessage(message, param);
  }
}

}  // namespace kit
