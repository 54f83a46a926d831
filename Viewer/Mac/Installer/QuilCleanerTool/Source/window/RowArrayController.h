// An array controller (NSArrayController) of confirmation rows: it holds the
// rows a table shows, their one column bound to "appPath", and the table's
// selection.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <optional>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"

class QTableView;

class RowArrayController final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RowArrayController(QObject* parent = nullptr);

  // Shows the rows in `table` and has it share this selection.
  void bind(QTableView& table);

  const std::vector<ConfirmationRow>& arrangedObjects() const { return rows_; }
  void addObject(ConfirmationRow row);
  void removeAllObjects();
  // None without a selection.
  std::optional<std::size_t> selectionIndex() const;
  // The row that takes its place is selected, so that the rows can be
  // taken out one after the other.
  void removeObjectAtArrangedObjectIndex(std::size_t index);

  QItemSelectionModel& selection() { return selection_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ConfirmationRow> rows_;
  QItemSelectionModel selection_;
};

// The row's "appPath", empty when it has none.
std::string AppPathOf(const ConfirmationRow& row);
