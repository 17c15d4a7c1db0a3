#pragma once
// Multi-panel views: a stack of panels (numbered from 1) of which one shows,
// switched by a tabs control that it listens to. A result object can be
// bound to one panel (BoundPanel): hiding and showing the result hides and
// shows that panel, so a palette that switches between results shows the
// new one's panel and hides the previous one.

#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <string>
#include <vector>

#include "ui/kit/Application.h"
#include "ui/kit/Control.h"

namespace kit {

class MultiPanelView : public GuardedWidget<QStackedWidget>, public Pane, public Listener {
 public:
  MultiPanelView(QWidget* parent, PaneIDT id);

  // Adds a panel (owned by the view) and answers its number.
  int AddPanel(QWidget* panel);
  // An empty panel to build into.
  QWidget* AddEmptyPanel();
  int CountPanels() const { return count(); }
  QWidget* GetPanel(int number) const;
  int GetCurrentPanel() const { return currentIndex() + 1; }
  void SwitchToPanel(int number);

  // The linked tabs broadcast the panel number.
  void ListenToMessage(MessageT message, void* param) override;
};

// A view whose panes lie on a content area that scrolls down where the view
// is shorter than they are: the content is never shorter than its panes'
// extent and takes the view's width, its panes following that width as
// their bindings say.
class ScrollingView : public GuardedWidget<QScrollArea>, public Pane {
 public:
  ScrollingView(QWidget* parent, PaneIDT id);
  QWidget* Content() const { return content_; }
  // The content's least height: its lowest pane's foot, with the room above
  // its highest pane kept below it too.
  void FitContentToPanes();

 private:
  QWidget* content_ = nullptr;
};

class TabsControl : public GuardedWidget<QTabBar>, public Control {
 public:
  TabsControl(QWidget* parent, PaneIDT id, MessageT message);
  void SetTabs(const std::vector<std::string>& titles);
  void SimulateClick() override {}
  void ChooseTab(int number) { UserSetValue(number); }

 protected:
  void ShowValue(int32_t value) override { setCurrentIndex(value - 1); }
};

// What a result view binds to a panel of a multi-panel view.
class BoundPanel {
 public:
  virtual ~BoundPanel() = default;
  void BindToPanel(MultiPanelView* view, int panel);
  MultiPanelView* BoundView() const { return view_; }
  int BoundPanelNumber() const { return panel_; }

  virtual void HidePanel();
  virtual void ShowPanel();

 private:
  MultiPanelView* view_ = nullptr;
  int panel_ = 0;
};

class Splitter : public GuardedWidget<QSplitter>, public Pane {
 public:
  Splitter(QWidget* parent, PaneIDT id, Qt::Orientation orientation);
};

}  // namespace kit
