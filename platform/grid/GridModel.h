#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QTimer>
#include <initializer_list>
#include <memory>
#include <vector>

// The cells behind TAdvStringGrid. A long list holds a row as one block of characters (its
// texts packed one after the other) and a few bits; colours and screen-reader texts only where
// they were set. Rows here are data rows counted from 0; the grid's header row lives in the
// horizontal header data.
class GridModel : public QAbstractTableModel {
public:
    // Check-boxes live in the first columns only, one bit each.
    static constexpr int CheckBoxColumns = 32;

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void setRows(int rows);
    void setColumns(int columns);

    QString header(int col) const;
    void setHeader(int col, const QString& text);

    QStringView textAt(int col, int row) const; // valid until the row changes
    void setText(int col, int row, QStringView text);
    // Columns 0..texts.size()-1 of a row (as many as it has); the others keep theirs.
    void setTexts(int row, std::initializer_list<QStringView> texts);

    bool hasCheckBox(int col, int row) const;
    bool isChecked(int col, int row) const;
    void setCheckBox(int col, int row, bool present, bool checked);

    // An invalid colour leaves that colour as it is.
    void setCellColors(int col, int row, const QColor& background, const QColor& text);
    void setRowBackground(int row, const QColor& background);

    void setAccessibleText(int col, int row, const QString& text);

    // Texts, check-boxes, colours and screen-reader texts of the row gone.
    void clearRow(int row);

    // Stable; empty cells first, then numbers by value when the whole column holds numbers,
    // otherwise texts ignoring case.
    void sortRows(int col, Qt::SortOrder order);

private:
    class PackedTexts;
    struct CellStyle;
    struct RowStyle;
    struct Row;

    bool isCell(int col, int row) const;
    bool isNumericColumn(int col) const;
    RowStyle& styleOf(int row);
    CellStyle& cellStyleOf(int col, int row);
    const CellStyle* cellStyle(int col, int row) const;
    void changed(int row);
    void announceChanges();

    std::vector<Row> m_rows;
    int m_columns = 0;
    QStringList m_headers;
    // The view hears of changed rows together, once control is back in the event loop: a fill
    // touches every cell, the view needs one repaint for them.
    int m_changedFirst = -1;
    int m_changedLast = -1;
    QTimer m_announce;
};
