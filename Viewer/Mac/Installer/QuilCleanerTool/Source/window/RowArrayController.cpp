#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RowArrayController.h"

#include <QHeaderView>
#include <QTableView>

RowArrayController::RowArrayController(QObject* parent)
    : QAbstractTableModel(parent), selection_(this) {}

void RowArrayController::bind(QTableView& table) {
  table.setModel(this);
  // The view's own selection model goes; the controller's is the one.
  QItemSelectionModel* own = table.selectionModel();
  table.setSelectionModel(&selection_);
  if (own != &selection_) delete own;
}

void RowArrayController::addObject(ConfirmationRow row) {
  const int at = static_cast<int>(rows_.size());
  beginInsertRows({}, at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

void RowArrayController::removeAllObjects() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

std::optional<std::size_t> RowArrayController::selectionIndex() const {
  const QModelIndexList selected = selection_.selectedRows();
  if (selected.isEmpty()) return std::nullopt;
  return static_cast<std::size_t>(selected.front().row());
}

void RowArrayController::removeObjectAtArrangedObjectIndex(std::size_t index) {
  if (index >= rows_.size()) return;
  const int at = static_cast<int>(index);
  beginRemoveRows({}, at, at);
  rows_.erase(rows_.begin() + at);
  endRemoveRows();
  if (rows_.empty()) return;
  const QModelIndex next = this->index(std::min(at, rowCount() - 1), 0);
  selection_.setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int RowArrayController::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowArrayController::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 1;
}

QVariant RowArrayController::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return QString::fromStdString(AppPathOf(rows_[static_cast<std::size_t>(index.row())]));
}

QVariant RowArrayController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
    return tr("Application");
  return {};
}

std::string AppPathOf(const ConfirmationRow& row) {
  const auto found = row.find(std::string(kConfirmationRowPathKey));
  const std::string* path = found == row.end() ? nullptr : found->second.asString();
  return path ? *path : std::string();
}
