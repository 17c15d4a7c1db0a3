#pragma once
// The order in which the operator brought the program's floating windows
// forward (showed them, clicked them, had them raised), so that a palette
// the program shows again for a new view of a page comes up under the
// windows brought forward since it was last in front, rather than over the
// palette the operator is working in.

#include <QObject>
#include <cstdint>
#include <map>

class QWidget;

namespace viewer {

class FrontOrder : public QObject {
 public:
  // Follows the window from now on (it must outlive this object or be
  // forgotten first by its destruction).
  void Watch(QWidget& window);
  // Shows the hidden window again under every watched window brought
  // forward since it last was, which are raised over it again in their
  // order; it takes no keyboard. A shown window keeps its place.
  void ShowBehindNewer(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::map<const QObject*, uint64_t> forward_;  // the count when each last came forward
  uint64_t count_ = 0;
  bool placing_ = false;  // our own shows and raises move nothing forward
};

}  // namespace viewer
