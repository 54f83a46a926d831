// A segmented control (NSSegmentedControl, momentary): adjacent buttons, each
// with a tag; a click selects its segment and sends the control's action.
#pragma once

#include <QWidget>
#include <vector>

class QToolButton;

class SegmentedControl final : public QWidget {
  Q_OBJECT

 public:
  explicit SegmentedControl(QWidget* parent = nullptr);

  void addSegment(const QString& label, int tag, const QString& toolTip);
  int segmentCount() const { return static_cast<int>(segments_.size()); }
  // -1 before any segment was chosen.
  int selectedSegment() const { return selected_; }
  int tagForSegment(int segment) const;
  void setSegmentEnabled(int segment, bool enabled);
  QToolButton* segmentButton(int segment) const;

 signals:
  void activated(SegmentedControl* sender);

 private:
  struct Segment {
    QToolButton* button;
    int tag;
  };
  std::vector<Segment> segments_;
  int selected_ = -1;
};
