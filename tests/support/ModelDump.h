#pragma once
// A tree model as text: every row with all its cells, below its parent, and
// siblings in the order of their text (the outline sorts by name, and a
// patched row may wait for its re-sort), so two models holding the same rows
// give the same text whatever order they were built in.

#include <QAbstractItemModel>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

inline void DumpModelRows(const QAbstractItemModel& model, const QModelIndex& parent, int depth,
                          std::string& out) {
  std::vector<std::pair<std::string, QModelIndex>> rows;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    std::string line(size_t(2 * depth), ' ');
    for (int column = 0; column < model.columnCount(parent); ++column)
      line += model.index(row, column, parent).data().toString().toStdString() + " | ";
    rows.emplace_back(line, model.index(row, 0, parent));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, index] : rows) {
    out += line + "\n";
    DumpModelRows(model, index, depth + 1, out);
  }
}

inline std::string DumpModel(const QAbstractItemModel& model) {
  std::string out;
  DumpModelRows(model, {}, 0, out);
  return out;
}
