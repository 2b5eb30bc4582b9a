// Every page fits at the window's default size with the Chinese font the
// desktop gives: each label's and button's rectangle holds its size hint and
// lies wholly inside its parents, and no two widgets of one layout overlap.

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>

#include "DesktopLocale.h"
#include "PageToolbar.h"
#include "RunProgress.h"
#include "SandboxWindow.h"
#include "SummaryWindow.h"

using namespace quillon;
using gui::ToolbarButton;
using gui::testing::SandboxWindow;

namespace {

QString nameOf(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const QString text = label != nullptr    ? label->text().left(24)
                         : button != nullptr ? button->text()
                                             : QString();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text, widget->objectName());
}

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Each parent up to `top` holds all of `widget`.
void checkInside(const QWidget* widget, const QWidget* top, QStringList& problems) {
    QRect area = widget->rect();
    // The walk climbs parent by parent until it reaches `top`, so `top` must be an ancestor of
    // `widget`; the callers keep this by taking widgets from `top->findChildren`.
    for (const QWidget* inner = widget; inner != top; inner = inner->parentWidget()) {
        // Adding the child's position moves the rectangle from the child's coordinates into its
        // parent's.
        area.translate(inner->pos());
        const QWidget* parent = inner->parentWidget();
        if (!parent->rect().contains(area))
            problems << nameOf(widget) + QStringLiteral(" sticks out of ") + nameOf(parent);
        // Clipping to the parent before climbing means a widget that sticks out of its own parent
        // is reported there once. The part already cut off then does not make every higher
        // ancestor report it again. For example, x -5 with width 20 in a parent 100 wide becomes
        // 0..14.
        area = area.intersected(parent->rect());
    }
}

// A label is cut when its rectangle is smaller than it asks for, or when a
// parent does not hold all of it.
void checkLabels(const QWidget* top, QStringList& problems) {
    // `findChildren` recurses, so labels nested at any depth below `top` are checked.
    for (const QLabel* label : top->findChildren<QLabel*>()) {
        // Hidden labels, and labels with neither text nor pixmap, are skipped because they show
        // nothing that could be cut.
        if (!label->isVisibleTo(top) || (label->text().isEmpty() && label->pixmap().isNull()))
            continue;
        // A word-wrapping label can trade width for height. Its need is therefore its minimum
        // width plus the height its text takes at the width it was given. Any other label needs
        // its whole size hint.
        const QSize wanted = label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                                       label->heightForWidth(label->width()))
                                               : label->sizeHint();
        if (label->width() < wanted.width() || label->height() < wanted.height())
            problems << nameOf(label) + QStringLiteral(": ") + sizeText(label->size()) +
                            QStringLiteral(" holds less than ") + sizeText(wanted);
        checkInside(label, top, problems);
    }
    // Buttons show their captions too.
    for (const QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        // Buttons without a caption are skipped, so a button with only an icon is never measured.
        if (!button->isVisibleTo(top) || button->text().isEmpty())
            continue;
        const QSize wanted = button->sizeHint();
        if (button->width() < wanted.width() || button->height() < wanted.height())
            problems << nameOf(button) + QStringLiteral(": ") + sizeText(button->size()) +
                            QStringLiteral(" holds less than ") + sizeText(wanted);
        checkInside(button, top, problems);
    }
}

// Nested layouts are followed down, so widgets of a sub-layout are compared with each other and
// with the outer layout's widgets. All of them sit on the same parent widget, so their geometries
// share one coordinate system. Items that are neither widget nor layout, such as spacers, are left
// out.
void widgetsOf(const QLayout* layout, QList<QWidget*>& widgets) {
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() != nullptr)
            widgets << item->widget();
        else if (item->layout() != nullptr)
            widgetsOf(item->layout(), widgets);
    }
}

// Two widgets that one layout places must not share a pixel.
void checkOverlaps(const QWidget* top, QStringList& problems) {
    // `findChildren` yields only descendants, so `top` is added by hand because it may carry the
    // outermost layout.
    QList<const QWidget*> parents{top};
    for (const QWidget* child : top->findChildren<QWidget*>())
        parents << child;
    for (const QWidget* parent : parents) {
        if (parent->layout() == nullptr || !parent->isVisibleTo(top))
            continue;
        QList<QWidget*> placed;
        widgetsOf(parent->layout(), placed);
        // `j` starts after `i`, so each unordered pair is compared once.
        for (qsizetype i = 0; i < placed.size(); ++i) {
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                const QWidget* a = placed[i];
                const QWidget* b = placed[j];
                // The visibility check keeps a stacked widget's pages from counting as overlaps.
                // They all share one rectangle, but only the current page is visible.
                if (a->isVisibleTo(top) && b->isVisibleTo(top) &&
                    a->geometry().intersects(b->geometry()))
                    problems << nameOf(a) + QStringLiteral(" overlaps ") + nameOf(b);
            }
        }
    }
}

// The label and button checks run first, then the overlap check. An empty list means the window
// passes.
QStringList problemsOf(const QWidget* top) {
    QStringList problems;
    checkLabels(top, problems);
    checkOverlaps(top, problems);
    return problems;
}

// Each round delivers the posted layout requests and then lets the event loop run. A layout that
// resizes a widget can post a new request to the layout above it, which the next round handles.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The font the program itself takes.
        gui::setUpDesktopLocale(*qApp);
        // Without a simplified Chinese font, every size hint would measure a fallback font, so the
        // test stops here with the install hint.
        QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
                 "no Chinese font: scripts/setup.sh installs fonts-noto-cjk");
    }

    void everyPageFitsAtTheDefaultSize_data() {
        // The button travels through the data column as an int and is cast back in the test. The
        // row names are the pages' toolbar captions.
        QTest::addColumn<int>("button");
        QTest::newRow("开始页面") << static_cast<int>(ToolbarButton::Start);
        QTest::newRow("单个采集") << static_cast<int>(ToolbarButton::Single);
        QTest::newRow("列表采集") << static_cast<int>(ToolbarButton::Category);
        QTest::newRow("店铺采集") << static_cast<int>(ToolbarButton::Store);
        QTest::newRow("下载配置") << static_cast<int>(ToolbarButton::Settings);
        QTest::newRow("使用帮助") << static_cast<int>(ToolbarButton::Help);
    }

    void everyPageFitsAtTheDefaultSize() {
        QFETCH(int, button);
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        // The size is checked before and after the page switch. A page that needs more room cannot
        // pass by making the window grow.
        QCOMPARE(sandbox.window->size(), QSize(980, 618));

        sandbox.window->showPage(static_cast<ToolbarButton>(button));
        settle();

        QCOMPARE(sandbox.window->size(), QSize(980, 618));
        const QStringList problems = problemsOf(sandbox.window.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A desktop font twice ours: the window grows to hold its pages, it does
    // not cut them.
    void everyPageFitsALargeDesktopFont() {
        const QFont before = QApplication::font();
        QFont large = before;
        // The point size is doubled, for example 9 pt becomes 18 pt.
        large.setPointSizeF(before.pointSizeF() * 2);
        QApplication::setFont(large);
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        QStringList problems;
        // The window size is not compared here, because this test expects the window to grow
        // rather than cut.
        for (const ToolbarButton page : {ToolbarButton::Start, ToolbarButton::Store,
                                         ToolbarButton::Settings, ToolbarButton::Help}) {
            sandbox.window->showPage(page);
            settle();
            // Problems from all four pages are collected before the single check, so one failure
            // lists every page that does not fit.
            problems << problemsOf(sandbox.window.get());
        }
        // The application font is put back so that later tests in this run measure the desktop
        // font.
        QApplication::setFont(before);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void theLongestStatusTextFits() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        sandbox.window->showPage(ToolbarButton::Store);
        model::RunCounters counters;
        // Four-digit counts are shown in the stopped state, and the window must hold them at its
        // default size.
        counters.total = 1220;
        counters.itemsDone = 1216;
        sandbox.window->runProgress()->showRun(gui::RunProgress::State::Stopped, counters, 1216);
        settle();

        QCOMPARE(sandbox.window->size(), QSize(980, 618));
        const QStringList problems = problemsOf(sandbox.window.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void theSummaryWindowFitsWithEveryLine() {
        model::RunCounters counters;
        counters.total = 1220;
        counters.successCount = 1100;
        counters.failureCount = 120;
        counters.pictureFailures = 37;
        // Every counter is nonzero and a failure file is given, so each line of the summary is
        // filled. The window is checked as its own top-level widget, with no fixed size expected.
        gui::SummaryWindow summary(counters, QStringLiteral("/tmp/items.failed.txt"));
        summary.show();
        settle();

        const QStringList problems = problemsOf(&summary);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
