#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/SegmentedControl.h"

#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void SegmentedControl::addSegment(const QString& label, int tag, const QString& toolTip) {
  auto* button = new QToolButton(this);
  button->setText(label);
  button->setToolTip(toolTip);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setFocusPolicy(Qt::StrongFocus);
  const int segment = segmentCount();
  connect(button, &QToolButton::clicked, this, [this, segment] {
    selected_ = segment;
    emit activated(this);
  });
  static_cast<QHBoxLayout*>(layout())->addWidget(button);
  segments_.push_back({button, tag});
}

int SegmentedControl::tagForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[segment].tag : -1;
}

void SegmentedControl::setSegmentEnabled(int segment, bool enabled) {
  if (QToolButton* button = segmentButton(segment)) button->setEnabled(enabled);
}

QToolButton* SegmentedControl::segmentButton(int segment) const {
  return segment >= 0 && segment < segmentCount() ? segments_[segment].button : nullptr;
}
