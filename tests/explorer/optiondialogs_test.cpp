/*
 * Tests of the explorer's small option dialogs: Page Setup (OptionsWin), the thumbnail filter, the
 * spacing and custom size dialogs, and the date field helpers. Each test builds its own dialog,
 * drives its edits and buttons directly, and reads back result(): 1 for Ok or Apply, 2 for Remove,
 * -1 for Cancel, and 0 while a refused input keeps the dialog open. Page Setup reads and writes
 * the program's registry section, so its test first clears the values it checks. A ScriptedUi in
 * scope records the message boxes and dialogs raised, which the tests check through boxes,
 * boxTexts and dialogs.
 */
#include "explorer/customimagedimwin.h"
#include "explorer/definepausewin.h"
#include "explorer/defineorderwin.h"
#include "explorer/dialogfields.h"
#include "explorer/optionswin.h"
#include "explorer/spacingwin.h"
#include "explorer/thumbsfilterwin.h"

#include "common/registry.h"
#include "support/enterkey.h"
#include "support/scriptedui.h"
#include "support/windowlook.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace gb;

namespace {
// Registry section Page Setup reads its values from and writes them to on Ok.
const QString kPrint = "Print Options";
}

TEST(OptionsWin, ShowsDefaultsAndOkWritesEveryValue)
{
    // The registry outlives the test: what a run before this one stored goes (0 reads as never
    // stored).
    for (const char *name : {"SI Starting Row", "SI Print Type", "Orientation", "Left Margin"})
        kvtSetRtRegInt(kPrint, name, 0);
    // With every checked value reset to 0, the dialog shows its built-in defaults: row 40, column
    // 10, fit in page, portrait, margins 10/10/20/25.
    OptionsWin win;
    EXPECT_EQ(win.windowTitle(), "Page Setup");
    EXPECT_EQ(win.siStartingRow()->text(), "40");
    EXPECT_EQ(win.siStartingColumn()->text(), "10");
    EXPECT_TRUE(win.fitInPage()->isChecked());
    EXPECT_TRUE(win.prortrait()->isChecked());
    EXPECT_EQ(win.orientation(), "P");
    EXPECT_EQ(QStringList({win.leftMargin()->text(), win.rightMargin()->text(), win.topMargin()->text(),
                           win.bottomMargin()->text()}),
              QStringList({"10", "10", "20", "25"}));
    EXPECT_FALSE(win.companyLogo()->isEnabled());

    // Ok stores what is shown: actual size is stored as print type 1 and landscape as orientation
    // 2, as the checks below read back.
    win.siStartingRow()->setText("7");
    win.actualSize()->setChecked(true);
    win.landscape()->setChecked(true);
    win.leftMargin()->setText("0");
    win.pbOk();
    EXPECT_EQ(win.result(), 1);
    EXPECT_EQ(kvtQueryRtRegInt(kPrint, "SI Starting Row"), 7);
    EXPECT_EQ(kvtQueryRtRegInt(kPrint, "SI Print Type"), 1);
    EXPECT_EQ(kvtQueryRtRegInt(kPrint, "Orientation"), 2);
    EXPECT_EQ(kvtQueryRtRegInt(kPrint, "Left Margin"), 0);
    // The logo edit is disabled, and its stored value reads back as an empty string.
    EXPECT_EQ(kvtQueryRtRegString(kPrint, "Company Logo"), "");

    // A margin of 0 reads as "not stored": the next dialog shows the default again.
    OptionsWin again;
    EXPECT_EQ(again.leftMargin()->text(), "10");
    EXPECT_TRUE(again.actualSize()->isChecked());
    EXPECT_TRUE(again.landscape()->isChecked());
    // Cancel gives -1 and writes nothing, so the row stored by the first dialog's Ok (7) survives
    // the 99 typed here.
    again.siStartingRow()->setText("99");
    again.pbCancel();
    EXPECT_EQ(again.result(), -1);
    EXPECT_EQ(kvtQueryRtRegInt(kPrint, "SI Starting Row"), 7);
}

// Page Setup's edits and radio buttons stand inside their group's frame, under its title, in
// the style the program runs with; no label overlaps an edit or is cut.
TEST(OptionsWin, FieldsStandInsideTheirGroups)
{
    OptionsWin win;
    win.show();
    gbtest::look("page-setup");
    // Maps a widget's rectangle into the dialog's coordinates, so fields nested inside groups
    // compare with the group frames.
    const auto at = [&win](const QWidget *w) { return QRect(w->mapTo(&win, QPoint(0, 0)), w->size()); };
    const QList<QGroupBox *> groups = win.findChildren<QGroupBox *>();
    ASSERT_EQ(groups.size(), 3);
    QList<QWidget *> fields;
    for (QLineEdit *edit : win.findChildren<QLineEdit *>())
        fields << edit;
    for (QRadioButton *radio : win.findChildren<QRadioButton *>())
        fields << radio;
    int grouped = 0;
    for (const QWidget *field : fields) {
        const QRect r = at(field);
        EXPECT_TRUE(win.rect().contains(r));
        for (const QGroupBox *group : groups) {
            // A field counts as in a group when the group's frame holds its centre; it must then
            // lie wholly inside the contents rectangle, below the title.
            if (!at(group).contains(r.center()))
                continue;
            ++grouped;
            const QRect inside = group->contentsRect().translated(at(group).topLeft());
            EXPECT_TRUE(inside.contains(r)) << group->title().toStdString() << ": field at " << r.y() << ".."
                                            << r.bottom() << ", contents " << inside.y() << ".." << inside.bottom();
        }
    }
    EXPECT_EQ(grouped, 10); // six number edits, four radio buttons; the logo stands above the groups
    for (const QLabel *label : win.findChildren<QLabel *>()) {
        // A label narrower than its size hint would cut its text.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        for (const QLineEdit *edit : win.findChildren<QLineEdit *>())
            EXPECT_FALSE(at(label).intersects(at(edit))) << label->text().toStdString();
    }
}

TEST(ThumbsFilterWin, ApplyRemoveAndCancel)
{
    ThumbsFilterWin win;
    EXPECT_EQ(win.windowTitle(), "Image Files Filter");
    // The setters fill the dialog before it is used, as a caller restoring an earlier filter does.
    win.setExtensions({"png", "wmf"});
    win.setIncludeFiles("IMG");
    win.setModifiedAfter(QDate(2002, 3, 8));
    EXPECT_TRUE(win.box("png")->isChecked());
    EXPECT_FALSE(win.box("jpg")->isChecked());
    EXPECT_EQ(win.modAfter()->text(), dateToField(QDate(2002, 3, 8)));
    win.box("jpg")->setChecked(true);
    // Spaces around the include text are trimmed on Apply, so includeFiles() gives "IMG".
    win.inFiles()->setText("  IMG  ");
    win.applyButton()->click();
    EXPECT_EQ(win.result(), 1);
    // The newly checked jpg comes back with the two set earlier, in sorted order: jpg, png, wmf.
    EXPECT_EQ(win.extensions(), QStringList({"jpg", "png", "wmf"}));
    EXPECT_EQ(win.includeFiles(), "IMG");
    EXPECT_EQ(win.modifiedAfter(), QDate(2002, 3, 8));
    EXPECT_FALSE(win.modifiedBefore().isValid());

    // Applying with nothing checked is still accepted, with an empty extension list.
    ThumbsFilterWin none;
    none.applyButton()->click();
    EXPECT_EQ(none.result(), 1);
    EXPECT_TRUE(none.extensions().isEmpty());

    ThumbsFilterWin remove;
    remove.inFiles()->setText("x");
    // Remove closes with 2 and gives an empty include text, whatever was typed.
    remove.removeButton()->click();
    EXPECT_EQ(remove.result(), 2);
    EXPECT_EQ(remove.includeFiles(), "");
    ThumbsFilterWin cancel;
    cancel.cancelButton()->click();
    EXPECT_EQ(cancel.result(), -1);
}

// A date the field cannot read is refused with a message naming it; the dialog stays open.
TEST(ThumbsFilterWin, DatesThatCannotBeReadAreRefused)
{
    // named is the text the refusal message must contain for that case; spaces around a date are
    // trimmed before it is quoted.
    const struct {
        const char *after, *before, *named;
    } cases[] = {
        {"01012020", "", "\"01012020\""},
        {"", "2020", "Modified before: \"2020\""},
        {"  yesterday ", "", "Modified after: \"yesterday\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        gbtest::ScriptedUi ui;
        ThumbsFilterWin win;
        win.modAfter()->setText(c.after);
        win.modBefore()->setText(c.before);
        win.applyButton()->click();
        // Result 0: the dialog stays open after the refusal.
        EXPECT_EQ(win.result(), 0);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_TRUE(ui.boxes[0].text.contains(c.named)) << ui.boxes[0].text.toStdString();
        // Each refusal also shows 31 January 2020 in the field's own format as an example.
        EXPECT_TRUE(ui.boxes[0].text.contains(dateToField(QDate(2020, 1, 31))));
    }
    gbtest::ScriptedUi ui;
    ThumbsFilterWin good;
    good.modBefore()->setText(dateToField(QDate(2020, 1, 1)));
    good.applyButton()->click();
    EXPECT_EQ(good.result(), 1);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(DateFields, RoundTripInTheLocaleOrder)
{
    const QDate d(2002, 1, 5);
    const QString text = dateToField(d);
    // Day and month are padded to two digits, so 5 January 2002 gives ten characters in whatever
    // order the locale uses.
    EXPECT_EQ(text.size(), 10);
    EXPECT_TRUE(text.contains("2002"));
    EXPECT_TRUE(text.contains("05"));
    EXPECT_EQ(dateFromField(text), d);
    EXPECT_FALSE(dateFromField("").isValid());
    EXPECT_FALSE(dateFromField("nonsense").isValid());
}

TEST(SpacingWin, TakesNumbersEmptyGivesZero)
{
    SpacingWin win;
    EXPECT_EQ(win.windowTitle(), "Thumbnails Spacing (pixels) ...");
    // Spaces around a number are accepted; the untouched horizontal edit gives 0.
    win.ver()->setText(" 12 ");
    win.okButton()->click();
    EXPECT_EQ(win.result(), 1);
    EXPECT_EQ(win.verSpacing(), 12);
    EXPECT_EQ(win.horSpacing(), 0);
    // The "999" picture lets no fourth digit or letter in.
    win.hor()->setText("");
    // The letter is dropped and the fourth digit refused: "12a34" leaves "123".
    QTest::keyClicks(win.hor(), "12a34");
    EXPECT_EQ(win.hor()->text(), "123");
}

TEST(SpacingWin, RefusesSpacingsThatLeaveNoRoomForAThumbnail)
{
    gbtest::ScriptedUi ui;
    // With room 50 x 40, each spacing may equal the room in its own direction but not exceed it:
    // 51 or 41 is refused, 50 x 40 and 0 x 0 pass.
    const struct { const char *hor, *ver; bool accepted; } cases[] = {
        {"999", "999", false}, {"51", "40", false}, {"50", "41", false}, {"50", "40", true}, {"0", "0", true},
    };
    for (const auto &c : cases) {
        ui.boxes.clear();
        SpacingWin win;
        win.setRoom(QSize(50, 40));
        win.show();
        win.hor()->setText(c.hor);
        win.ver()->setText(c.ver);
        win.okButton()->click();
        EXPECT_EQ(win.result() == 1, c.accepted) << c.hor << "x" << c.ver;
        // A refused spacing keeps the dialog shown; an accepted one closes it.
        EXPECT_EQ(win.isVisible(), !c.accepted);
        EXPECT_EQ(ui.boxTexts(), c.accepted ? QStringList()
                                            : QStringList{"Spacing must not exceed 50 pixels horizontally and 40 pixels "
                                                          "vertically, or no thumbnail fits in the window"});
    }
}

// Small dialogs are widened for their caption, their controls kept centred and inside.
TEST(ExplorerDialogs, CaptionsFitTheTitleBar)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const std::unique_ptr<QDialog> dialogs[] = {std::make_unique<CustomImageDimWin>(), std::make_unique<SpacingWin>()};
    for (const auto &dialog : dialogs) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        // The caption beside the icon, three frame buttons and their margins.
        EXPECT_GE(dialog->width(), title.horizontalAdvance(dialog->windowTitle()) + 5 * title.height());
        QRect controls;
        for (const QWidget *w : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            controls |= w->geometry();
        EXPECT_TRUE(dialog->rect().contains(controls));
        // The gap left of the controls and the gap right of them differ by at most four title
        // heights, so the controls stay centred.
        EXPECT_NEAR(controls.left(), dialog->width() - 1 - controls.right(), 4 * title.height());
    }
}

// Enter typed anywhere in a dialog presses its own action, not the first button made.
TEST(ExplorerDialogs, EnterPressesTheDefaultButton)
{
    gbtest::ScriptedUi ui;
    const struct {
        std::function<std::unique_ptr<QDialog>()> make;
        const char *button;
    } cases[] = {
        {[] { return std::make_unique<OptionsWin>(); }, "Ok"},
        {[] { return std::make_unique<DefinePauseWin>(); }, "Ok"},
        {[] { return std::make_unique<DefineOrderWin>(); }, "Ok"},
        {[] { return std::make_unique<ThumbsFilterWin>(); }, "Apply"},
        {[] { return std::make_unique<SpacingWin>(); }, "Ok"},
        {[] { return std::make_unique<CustomImageDimWin>(); }, "Ok"},
    };
    for (const auto &c : cases) {
        const std::unique_ptr<QDialog> dialog = c.make();
        const auto fields = dialog->findChildren<QLineEdit *>();
        // Enter is typed into the last line edit, or into the dialog itself when it has none.
        QWidget *field = fields.isEmpty() ? nullptr : fields.last();
        // Exactly one button must be pressed, and it must be the dialog's action.
        EXPECT_EQ(gbtest::buttonsPressedByEnter(*dialog, field), QStringList{c.button}) << dialog->windowTitle().toStdString();
    }
    // Enter must open no further dialog.
    EXPECT_TRUE(ui.dialogs.empty());
}

TEST(CustomImageDimWin, RefusesSizesOutsideOneTo499)
{
    gbtest::ScriptedUi ui;
    // 0 and 500 are out of range and an empty height is refused; 499 and 8 are accepted.
    const struct { const char *w, *h; bool accepted; } cases[] = {
        {"0", "100", false}, {"500", "100", false}, {"100", "", false}, {"499", "499", true}, {"8", "8", true},
    };
    for (const auto &c : cases) {
        CustomImageDimWin win;
        win.show();
        win.widthEdit()->setText(c.w);
        win.heightEdit()->setText(c.h);
        win.okButton()->click();
        EXPECT_EQ(win.result() == 1, c.accepted) << c.w << "x" << c.h;
        EXPECT_EQ(win.isVisible(), !c.accepted);
    }
    // Each of the three refused cases raises the same message once.
    EXPECT_EQ(ui.boxTexts(), QStringList(3, "Width & height must be greater than 0 and less than 500 pixels"));
    EXPECT_EQ(ui.boxes[0].caption, "Error");
}
