/*
 * Tests TAdvStringGrid, a table view whose row 0 is the header row, so grid row r is model row r -
 * 1. The tests cover counts and cell access, widths that hide columns, cell and header check
 * boxes, buttons that move with their rows, sorting on a header click, editing and its hook, the
 * colours and bold weight drawn on screen, ExportTable, and the GridRows helpers SetGridCheckAll
 * and InitStringGrid. The helpers above the class drive a shown grid with real mouse and key
 * events and locate cells through visualRect.
 */
#include "grid/GridRows.h"
#include "grid/TAdvStringGrid.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

void showGrid(TAdvStringGrid& grid, int cols, int rows) {
    // The grid is sized and shown, and exposure is awaited, so that visualRect, clicks and grabs
    // use real geometry; a failed QVERIFY here returns only from this helper, though the test
    // still fails.
    grid.resize(640, 400);
    grid.SetColCount(cols);
    grid.SetDefaultColWidth(100);
    grid.SetRowCount(rows);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
}

QPoint cellCentre(const TAdvStringGrid& grid, int col, int row) {
    // Subtracts one because grid row 0 is the header and is not a model row: grid row 1 is model
    // row 0.
    return grid.visualRect(grid.model()->index(row - 1, col)).center();
}

void clickCell(TAdvStringGrid& grid, int col, int row) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, col, row));
}

// QTest::mouseDClick on Qt 6.4 does not reach an item view as a double click; send what a real
// double click delivers.
void doubleClickCell(TAdvStringGrid& grid, int col, int row) {
    const QPoint pos = cellCentre(grid, col, row);
    // Sends the events of a real double click in order: press and release, the double-click event,
    // then a final release.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, pos);
    QMouseEvent twice(QEvent::MouseButtonDblClick, pos, grid.viewport()->mapToGlobal(pos), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(grid.viewport(), &twice);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, pos);
}

void clickHeader(TAdvStringGrid& grid, int col) {
    QHeaderView* header = grid.horizontalHeader();
    // The section position is in header viewport coordinates and already takes scrolling into
    // account.
    const QPoint centre(header->sectionViewportPosition(col) + header->sectionSize(col) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

QStringList column(const TAdvStringGrid& grid, int col) {
    QStringList texts;
    // Starts at row 1, so the header text is never part of a column.
    for (int row = 1; row < grid.RowCount(); ++row)
        texts << grid.Cells(col, row);
    return texts;
}

QPushButton* buttonCaptioned(const TAdvStringGrid& grid, const QString& caption) {
    // Buttons removed with deleteLater are deleted first, so a removed button is not found by its
    // caption.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QPushButton* button : grid.findChildren<QPushButton*>())
        if (button->text() == caption) return button;
    return nullptr;
}

QLineEdit* openEditor(const TAdvStringGrid& grid) {
    // Only a visible line edit in the viewport counts as an open editor.
    for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return editor;
    return nullptr;
}

// Builds the argument list that QSignalSpy records for CheckBoxClick: column, row, new state.
QList<QVariant> args(int col, int row, bool state) {
    return {col, row, state};
}

} // namespace

class GridTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsMapRowZeroToTheHeader();
    void zeroWidthHidesAColumnUntilItGetsAWidth();
    void clickOrSpaceTogglesACheckBox_data();
    void clickOrSpaceTogglesACheckBox();
    void headerCheckBoxClickRaisesRowZeroAndNeverSorts();
    void buttonReportsItsCurrentRow();
    void clearRowRemovesTextsCheckBoxAndButton();
    void headerClickSortsRowsWithTheirStateColoursAndButtons_data();
    void headerClickSortsRowsWithTheirStateColoursAndButtons();
    void editingFollowsTheSwitchAndTheHook_data();
    void editingFollowsTheSwitchAndTheHook();
    void committedEditIsStoredBeforeItIsReported();
    void colourHookAndRightAlignmentAreDrawn();
    void activeCellDrawnBoldWhenAsked_data();
    void activeCellDrawnBoldWhenAsked();
    void exportHoldsHiddenColumnsAndCheckMarks();
    void gridCheckAllLeavesTheHeaderAlone();
    void initStringGridKeepsOnlyAnUncheckedHeaderBox();
    void initStringGridHidesFromTheGivenColumn_data();
    void initStringGridHidesFromTheGivenColumn();
};

void GridTest::countsMapRowZeroToTheHeader() {
    TAdvStringGrid grid;
    // With columns but no rows set, RowCount is 1, counting the header, while the model has 0
    // rows.
    grid.SetColCount(3);
    QCOMPARE(grid.RowCount(), 1);
    QCOMPARE(grid.model()->rowCount(), 0);
    grid.SetCells(1, 0, QStringLiteral("이름"));
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("이름"));
    // Column 0's header is empty rather than the view's default number label.
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QString()); // no "1" label

    grid.SetRowCount(3);
    QCOMPARE(grid.model()->rowCount(), 2);
    grid.SetCells(2, 1, QStringLiteral("a"));
    grid.SetCells(0, 2, QStringLiteral("b"));
    // Grid cell (2, 1) is model index (0, 2): model row first, then column.
    QCOMPARE(grid.model()->index(0, 2).data().toString(), QStringLiteral("a"));
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("이름"));
    QCOMPARE(grid.Cells(0, 2), QStringLiteral("b"));

    // Outside the grid: nothing read, nothing written (a column past the end is not the next row).
    grid.SetCells(3, 1, QStringLiteral("x"));
    grid.SetCells(0, 3, QStringLiteral("x"));
    grid.SetCells(-1, 1, QStringLiteral("x"));
    QCOMPARE(grid.Cells(3, 1), QString());
    QCOMPARE(grid.Cells(0, 2), QStringLiteral("b"));
    QCOMPARE(grid.Cells(0, 5), QString());
    QCOMPARE(grid.RowCount(), 3);

    // Shrinking drops row 2's text, and growing again brings it back empty.
    grid.SetRowCount(2);
    grid.SetRowCount(3);
    QCOMPARE(grid.Cells(0, 2), QString());
    QCOMPARE(grid.Cells(2, 1), QStringLiteral("a"));

    // Asking for 0 rows leaves 1, and the header text survives.
    grid.SetRowCount(0);
    QCOMPARE(grid.RowCount(), 1);
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("이름"));
}

void GridTest::zeroWidthHidesAColumnUntilItGetsAWidth() {
    TAdvStringGrid grid;
    grid.SetColCount(3);
    grid.SetDefaultColWidth(100);
    // An explicit width applies to one column; the others keep the default of 100.
    grid.SetColWidths(0, 23);
    QCOMPARE(grid.ColWidths(0), 23);
    QCOMPARE(grid.ColWidths(1), 100);

    // Width 0 hides the column, and any later nonzero width shows it again.
    grid.SetColWidths(1, 0);
    QVERIFY(grid.isColumnHidden(1));
    QCOMPARE(grid.ColWidths(1), 0);

    grid.SetColWidths(1, 60);
    QVERIFY(!grid.isColumnHidden(1));
    QCOMPARE(grid.ColWidths(1), 60);

    // A column added later starts at the default width.
    grid.SetColCount(4);
    QCOMPARE(grid.ColWidths(3), 100);
}

void GridTest::clickOrSpaceTogglesACheckBox_data() {
    QTest::addColumn<bool>("bySpace");
    QTest::newRow("mouse") << false;
    QTest::newRow("space") << true;
}

void GridTest::clickOrSpaceTogglesACheckBox() {
    QFETCH(bool, bySpace);
    TAdvStringGrid grid;
    showGrid(grid, 3, 3);
    grid.AddCheckBox(0, 1, false);
    grid.AddCheckBox(0, 2, true);
    QSignalSpy clicks(&grid, &TAdvStringGrid::CheckBoxClick);

    // Setting a state from code changes it without raising CheckBoxClick.
    grid.SetCheckBoxState(0, 1, true);
    QVERIFY(clicks.isEmpty());
    QVERIFY(grid.GetCheckBoxState(0, 1));

    for (const int row : {1, 2}) {
        if (bySpace) {
            // setCurrentCell takes the model row, one less than the grid row.
            grid.setCurrentCell(row - 1, 0);
            QTest::keyClick(grid.viewport(), Qt::Key_Space);
        } else {
            clickCell(grid, 0, row);
        }
    }
    QCOMPARE(clicks.count(), 2);
    // Row 1 went from true to false and row 2 from true to false, so both signals report false as
    // the new state.
    QCOMPARE(clicks.at(0), args(0, 1, false));
    QCOMPARE(clicks.at(1), args(0, 2, false));
    QVERIFY(!grid.GetCheckBoxState(0, 1));
    // Screen readers see the state on the cell.
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    QVERIFY(table);
    grid.SetCheckBoxState(0, 1, true);
    QVERIFY(table->cellAt(0, 0)->state().checkable);
    QVERIFY(table->cellAt(0, 0)->state().checked);
    QVERIFY(!table->cellAt(1, 0)->state().checked);
    grid.SetCells(1, 1, QStringLiteral("text"));
    // A cell with text and no box is not checkable for accessibility either.
    QVERIFY(!table->cellAt(0, 1)->state().checkable);

    // A cell without a box does not raise the event.
    clickCell(grid, 1, 1);
    QCOMPARE(clicks.count(), 2);
}

void GridTest::headerCheckBoxClickRaisesRowZeroAndNeverSorts() {
    TAdvStringGrid grid;
    showGrid(grid, 2, 3);
    grid.SetSortOnHeaderClick(true);
    grid.SetCells(0, 1, QStringLiteral("b"));
    grid.SetCells(0, 2, QStringLiteral("a"));
    grid.AddCheckBox(0, 0, false);
    QSignalSpy clicks(&grid, &TAdvStringGrid::CheckBoxClick);

    // Sorting on header click is on, yet clicks on a header with a box only toggle it, reporting
    // row 0: true, then false. The column keeps its order b, a.
    clickHeader(grid, 0);
    clickHeader(grid, 0);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.at(0), args(0, 0, true));
    QCOMPARE(clicks.at(1), args(0, 0, false));
    QCOMPARE(column(grid, 0), QStringList({"b", "a"}));

    // Without the box the same click sorts.
    grid.RemoveCheckBox(0, 0);
    QVERIFY(!grid.HasCheckBox(0, 0));
    clickHeader(grid, 0);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(column(grid, 0), QStringList({"a", "b"}));
}

void GridTest::buttonReportsItsCurrentRow() {
    TAdvStringGrid grid;
    showGrid(grid, 2, 4);
    for (int row = 1; row <= 3; ++row)
        grid.AddButton(1, row, QStringLiteral("취소%1").arg(row));
    QPushButton* third = buttonCaptioned(grid, QStringLiteral("취소3"));
    QVERIFY(third);
    // A button's accessible name is its caption.
    QCOMPARE(third->accessibleName(), QStringLiteral("취소3"));
    QSignalSpy clicks(&grid, &TAdvStringGrid::ButtonClick);

    // Removing grid row 1 drops its button and moves the third button up to grid row 2; its click
    // reports column 1 and its row now, not the row it was added at.
    grid.RemoveRows(1, 1);
    QCOMPARE(grid.RowCount(), 3);
    QVERIFY(!buttonCaptioned(grid, QStringLiteral("취소1")));
    QTest::mouseClick(third, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0), QList<QVariant>({1, 2}));
}

void GridTest::clearRowRemovesTextsCheckBoxAndButton() {
    TAdvStringGrid grid;
    showGrid(grid, 3, 3);
    for (int row = 1; row <= 2; ++row) {
        grid.AddCheckBox(0, row, true);
        grid.SetCells(1, row, QStringLiteral("이름%1").arg(row));
        grid.AddButton(2, row, QStringLiteral("취소%1").arg(row));
    }

    // ClearRow removes the row's box, button and texts. Its exported row is three empty strings,
    // and column 0 is empty, not "N", because there is no box left.
    grid.ClearRow(1);
    QVERIFY(!grid.HasCheckBox(0, 1));
    QVERIFY(!grid.HasButton(2, 1));
    QCOMPARE(grid.Cells(1, 1), QString());
    QVERIFY(!buttonCaptioned(grid, QStringLiteral("취소1")));
    QCOMPARE(grid.ExportTable().at(1), QStringList({"", "", ""}));
    // The other row is untouched and the row count stays.
    QCOMPARE(grid.RowCount(), 3);
    QVERIFY(grid.GetCheckBoxState(0, 2));
    QVERIFY(grid.HasButton(2, 2));

    grid.RemoveButton(2, 2);
    QVERIFY(!grid.HasButton(2, 2));
    QVERIFY(!buttonCaptioned(grid, QStringLiteral("취소2")));
}

void GridTest::headerClickSortsRowsWithTheirStateColoursAndButtons_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("ascending");
    // Grouped numbers compare as numbers, with the empty cell first. "007" compares as 7, so it
    // comes before 9.
    QTest::newRow("grouped numbers") << QStringList{"150,000", "30,000", "", "1,200", "-5"}
                                     << QStringList{"", "-5", "1,200", "30,000", "150,000"};
    QTest::newRow("plain numbers") << QStringList{"10", "9", "100", "007"}
                                   << QStringList{"007", "9", "10", "100"};
    // Text compares as text: "a10" comes before "A9", and Hangul comes after Latin letters.
    QTest::newRow("texts") << QStringList{"b", "a10", "A9", "가", ""}
                           << QStringList{"", "a10", "A9", "b", "가"};
    // A single non-number makes the whole column compare as text, so "10" stays before "9".
    QTest::newRow("one text among numbers") << QStringList{"10", "9", "x"} << QStringList{"10", "9", "x"};
    QTest::newRow("dates") << QStringList{"2024-03-05", "2023-12-31", "2024-01-10"}
                           << QStringList{"2023-12-31", "2024-01-10", "2024-03-05"};
}

void GridTest::headerClickSortsRowsWithTheirStateColoursAndButtons() {
    QFETCH(QStringList, values);
    QFETCH(QStringList, ascending);
    TAdvStringGrid grid;
    showGrid(grid, 4, values.size() + 1);
    grid.SetSortOnHeaderClick(true);
    // Column 0 keeps each row's original position so its box, colour and button can be checked.
    for (int i = 0; i < values.size(); ++i) {
        const int row = i + 1;
        grid.SetCells(0, row, QString::number(i));
        grid.SetCells(1, row, values.at(i));
        grid.AddCheckBox(2, row, i % 2 == 0);
        grid.SetRowColor(row, QColor(20 * i, 100, 200));
        grid.AddButton(3, row, QStringLiteral("b%1").arg(i));
    }
    QSignalSpy buttonClicks(&grid, &TAdvStringGrid::ButtonClick);

    clickHeader(grid, 1);
    QCOMPARE(column(grid, 1), ascending);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), 1);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // For each sorted row, column 0 gives the original index i, and the value, box state,
    // background colour and button must all have moved with the row. The button's click reports
    // its new row. takeFirst also empties the spy for the next row.
    for (int row = 1; row < grid.RowCount(); ++row) {
        const int i = grid.Cells(0, row).toInt();
        QCOMPARE(grid.Cells(1, row), values.at(i));
        QCOMPARE(grid.GetCheckBoxState(2, row), i % 2 == 0);
        QCOMPARE(grid.model()->index(row - 1, 3).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(20 * i, 100, 200));
        QPushButton* button = buttonCaptioned(grid, QStringLiteral("b%1").arg(i));
        QVERIFY(button);
        button->click();
        QCOMPARE(buttonClicks.takeFirst(), QList<QVariant>({3, row}));
    }

    // A second click on the same header reverses the order and sets the descending indicator.
    clickHeader(grid, 1);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(column(grid, 1), descending);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A row added afterwards ends the sorted state: the next click sorts ascending again.
    grid.SetRowCount(grid.RowCount() + 1);
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), -1);
    clickHeader(grid, 1);
    QCOMPARE(column(grid, 1), QStringList{QString()} + ascending);
}

void GridTest::editingFollowsTheSwitchAndTheHook_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("opens");
    // Editing must be on and the hook must agree; the hook refuses only column 1, row 1, and a
    // check-box cell never opens an editor.
    QTest::newRow("allowed") << true << 0 << true;
    QTest::newRow("refused by the hook") << true << 1 << false;
    QTest::newRow("editing off") << false << 0 << false;
    QTest::newRow("check-box cell") << true << 2 << false;
}

void GridTest::editingFollowsTheSwitchAndTheHook() {
    QFETCH(bool, editing);
    QFETCH(int, col);
    QFETCH(bool, opens);
    TAdvStringGrid grid;
    showGrid(grid, 3, 2);
    grid.SetEditing(editing);
    grid.OnCanEditCell = [](int c, int row) { return !(c == 1 && row == 1); };
    grid.AddCheckBox(2, 1, false);

    doubleClickCell(grid, col, 1);
    QCOMPARE(openEditor(grid) != nullptr, opens);
}

void GridTest::committedEditIsStoredBeforeItIsReported() {
    TAdvStringGrid grid;
    showGrid(grid, 2, 3);
    grid.SetEditing(true);
    grid.SetCells(1, 2, QStringLiteral("old"));
    QStringList seen;
    // The handler reads the cell back, so "new" in the log shows the text was stored before
    // CellEdited was raised.
    connect(&grid, &TAdvStringGrid::CellEdited, &grid, [&](int col, int row) {
        seen << QStringLiteral("%1,%2:%3").arg(col).arg(row).arg(grid.Cells(col, row));
    });

    doubleClickCell(grid, 1, 2);
    QLineEdit* editor = openEditor(grid);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("new"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_COMPARE waits, because the commit after Return may arrive through the event loop.
    QTRY_COMPARE(seen, QStringList{"1,2:new"});

    // A cell that had no text yet takes the edit as well.
    doubleClickCell(grid, 0, 1);
    editor = openEditor(grid);
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen.last(), QStringLiteral("0,1:x"));
}

void GridTest::colourHookAndRightAlignmentAreDrawn() {
    TAdvStringGrid grid;
    showGrid(grid, 2, 3);
    // Grid lines are hidden so that only text counts as dark ink. The current cell and selection
    // are cleared so that no highlight covers the colours.
    grid.setShowGrid(false);
    grid.SetRightAlignedColumn(1);
    grid.SetCells(0, 1, QStringLiteral("88"));
    grid.SetCells(1, 1, QStringLiteral("88"));
    grid.SetCellColors(0, 2, Qt::blue);
    // The hook paints the background of cell (1, 2) yellow and all text black; it leaves every
    // other background as it was.
    grid.OnGetCellColor = [](int col, int row, QColor& background, QColor& text) {
        if (col == 1 && row == 2) background = Qt::yellow;
        text = Qt::black;
    };
    grid.clearSelection();
    grid.setCurrentCell(-1, -1);
    const QImage image = grid.viewport()->grab().toImage();
    const auto pixel = [&](int col, int row) { return image.pixelColor(cellCentre(grid, col, row)); };
    QCOMPARE(pixel(1, 2), QColor(Qt::yellow));
    // The hook leaves cell (0, 2)'s background alone, so the blue set with SetCellColors is drawn.
    QCOMPARE(pixel(0, 2), QColor(Qt::blue)); // the colour set while loading stays

    // The rightmost ink of a right-aligned cell sits 2 pixels from its right edge (allowing for
    // the glyph's own side bearing); a plain cell's text stays at the left.
    const auto rightmostInk = [&](int col, int row) {
        const QRect rect = grid.visualRect(grid.model()->index(row - 1, col));
        for (int x = rect.right(); x >= rect.left(); --x)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128) return x - rect.right();
        return -rect.width();
    };
    const int alignedGap = rightmostInk(1, 1);
    // The right-aligned "88" must end 2 to 5 pixels inside the edge, while the same text in a
    // plain 100-pixel column ends more than 50 pixels short of it.
    QVERIFY2(alignedGap <= -2 && alignedGap >= -5, qPrintable(QString::number(alignedGap)));
    QVERIFY(rightmostInk(0, 1) < -50);
}

void GridTest::activeCellDrawnBoldWhenAsked_data() {
    QTest::addColumn<bool>("bold");
    QTest::newRow("bold") << true;
    QTest::newRow("plain") << false;
}

// Bold strokes leave more ink than the same text beside it in the plain weight.
void GridTest::activeCellDrawnBoldWhenAsked() {
    QFETCH(bool, bold);
    TAdvStringGrid grid;
    showGrid(grid, 2, 3);
    grid.SetActiveCellBold(bold);
    grid.SetCells(0, 1, QStringLiteral("WWWW"));
    grid.SetCells(0, 2, QStringLiteral("WWWW"));
    // Model row 0, grid row 1, becomes the active cell; clearing the selection keeps the selection
    // colour from covering its ink.
    grid.setCurrentCell(0, 0);
    grid.clearSelection();
    const QImage image = grid.viewport()->grab().toImage();
    const auto ink = [&](int row) {
        // Dark pixels are counted inside the cell shrunk by 2 pixels on each side, so borders are
        // not counted.
        const QRect rect = grid.visualRect(grid.model()->index(row - 1, 0)).adjusted(2, 2, -2, -2);
        int dark = 0;
        for (int x = rect.left(); x <= rect.right(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                if (qGray(image.pixel(x, y)) < 128) ++dark;
        return dark;
    };
    QVERIFY(ink(2) > 0);
    if (bold)
        QVERIFY2(ink(1) > ink(2) * 6 / 5, qPrintable(QStringLiteral("%1 / %2").arg(ink(1)).arg(ink(2))));
    else
        QCOMPARE(ink(1), ink(2));
}

void GridTest::exportHoldsHiddenColumnsAndCheckMarks() {
    TAdvStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetCells(1, 0, QStringLiteral("이름"));
    grid.SetCells(2, 0, QStringLiteral("키"));
    grid.AddCheckBox(0, 0, true);
    grid.AddCheckBox(0, 1, false);
    grid.AddCheckBox(0, 2, true);
    grid.SetCells(1, 1, QStringLiteral("김"));
    grid.SetCells(2, 1, QStringLiteral("7"));
    grid.SetCells(1, 2, QStringLiteral("이"));
    grid.SetColWidths(2, 0);

    // The header's checked box exports as "Y", the hidden column is still exported, and a cell
    // never set exports as "".
    const QVector<QStringList> expected{{"Y", "이름", "키"}, {"N", "김", "7"}, {"Y", "이", ""}};
    QCOMPARE(grid.ExportTable(), expected);
}

void GridTest::gridCheckAllLeavesTheHeaderAlone() {
    TAdvStringGrid grid;
    grid.SetColCount(2);
    grid.AddCheckBox(0, 0, false);
    // With only the header row, check-all changes neither the row count nor the header's box.
    SetGridCheckAll(&grid, true);
    QCOMPARE(grid.RowCount(), 1);
    QVERIFY(!grid.GetCheckBoxState(0, 0));

    grid.SetRowCount(4);
    grid.AddCheckBox(0, 1, false);
    grid.AddCheckBox(0, 2, false);
    SetGridCheckAll(&grid, true);
    QVERIFY(grid.GetCheckBoxState(0, 1));
    QVERIFY(grid.GetCheckBoxState(0, 2));
    // Check-all checks the existing boxes, adds none to a row without one, and leaves the header
    // box unchecked.
    QVERIFY(!grid.HasCheckBox(0, 3)); // a row without a box (the total row) gets none
    QVERIFY(!grid.GetCheckBoxState(0, 0));
}

void GridTest::initStringGridKeepsOnlyAnUncheckedHeaderBox() {
    TAdvStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(5);
    grid.AddCheckBox(0, 0, true);
    for (int row = 1; row < 5; ++row) {
        grid.AddCheckBox(0, row, true);
        grid.SetCells(1, row, QStringLiteral("r%1").arg(row));
    }

    // Afterwards the grid has 2 rows and an unchecked header box; the old texts and boxes of row 1
    // are gone.
    InitStringGrid(&grid, 2, 2, true);
    QCOMPARE(grid.RowCount(), 2);
    QVERIFY(grid.HasCheckBox(0, 0));
    QVERIFY(!grid.GetCheckBoxState(0, 0));
    QVERIFY(!grid.HasCheckBox(0, 1));
    QCOMPARE(grid.ExportTable().at(1), QStringList({"", "", ""}));
}

void GridTest::initStringGridHidesFromTheGivenColumn_data() {
    QTest::addColumn<int>("hideCol");
    QTest::addColumn<QList<int>>("widths");
    // Columns from hideCol onward get width 0: 4 out of 4 columns hides none, 3 hides the last,
    // and 0 hides all.
    QTest::newRow("column count") << 4 << QList<int>{100, 100, 100, 100};
    QTest::newRow("last") << 3 << QList<int>{100, 100, 100, 0};
    QTest::newRow("zero") << 0 << QList<int>{0, 0, 0, 0};
}

void GridTest::initStringGridHidesFromTheGivenColumn() {
    QFETCH(int, hideCol);
    QFETCH(QList<int>, widths);
    TAdvStringGrid grid;
    grid.SetColCount(4);
    grid.SetDefaultColWidth(100);
    InitStringGrid(&grid, hideCol, 2, false);
    QList<int> actual;
    for (int col = 0; col < grid.ColCount(); ++col)
        actual << grid.ColWidths(col);
    QCOMPARE(actual, widths);
    // No header box is present afterwards in this case.
    QVERIFY(!grid.HasCheckBox(0, 0));
}

// QTEST_MAIN builds the application object needed for the shown grids and the rendering checks.
QTEST_MAIN(GridTest)
#include "tst_grid.moc"
