// What the box of "操作记录" shows: each line whole, in order, as Chinese
// text without its carriage return, the newest in view; lines of many
// threads never mix.

#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LogBox.h"
#include "QtText.h"
#include "UiHandOver.h"
#include "model/ActivityLog.h"
#include "text/TextCodec.h"

using namespace quillon;
using gui::qtText;

namespace {

// `handOver` is declared before `box`, so it exists when `box` is built from it. The destructor
// body calls `shutDown` before either member is destroyed.
struct Box {
    gui::UiHandOver handOver;
    gui::LogBox box{handOver};

    ~Box() { handOver.shutDown(); }

    // The lines shown, without the empty one after the last line end.
    QStringList lines() const {
        // `toPlainText` joins blocks with newlines, so a trailing line end leaves one empty entry.
        // For example, "a\nb\n" splits into {"a", "b", ""} and becomes {"a", "b"}.
        QStringList shown = box.toPlainText().split(QLatin1Char('\n'));
        if (!shown.isEmpty() && shown.constLast().isEmpty())
            shown.removeLast();
        return shown;
    }
};

} // namespace

class LogBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void showsEachLineInOrderAsTextWithoutCarriageReturns() {
        Box log;
        // The first and third lines pass through `text::gbk`, and the second is plain ASCII bytes.
        // All three end in "\r\n".
        log.box.appendLine(text::gbk("2013年6月10日14时5分3秒  共搜索到：8 个商品\r\n"));
        log.box.appendLine("plain\r\n");
        log.box.appendLine(text::gbk("  该分类未识别到宝贝！\r\n"));

        QCOMPARE(log.lines(),
                 (QStringList{qtText("2013年6月10日14时5分3秒  共搜索到：8 个商品"),
                              QStringLiteral("plain"), qtText("  该分类未识别到宝贝！")}));
        // This searches the whole text, not only line ends, for a leftover carriage return.
        QVERIFY(!log.box.toPlainText().contains(QLatin1Char('\r')));
        QVERIFY(log.box.isReadOnly());
    }

    void aBrokenByteSpoilsNothingAroundIt() {
        Box log;
        // Only the neighbours of the broken byte are checked below, not what that byte turns into.
        log.box.appendLine(text::gbk("前") + "\xFF" + text::gbk("后\r\n"));
        log.box.appendLine("next\r\n");

        // Two lines means the broken byte neither splits its own line nor merges it with the next
        // one.
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines()[0].startsWith(qtText("前")));
        QVERIFY(log.lines()[0].endsWith(qtText("后")));
        QCOMPARE(log.lines()[1], QStringLiteral("next"));
    }

    void linesOfManyThreadsStayWholeAndInEachThreadsOrder() {
        Box log;
        model::ActivityLog activity;
        activity.addSink(&log.box);
        // Four threads of 50 lines each give 200 lines in total.
        constexpr int kThreads = 4;
        constexpr int kLinesEach = 50;
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread)
            threads.emplace_back([&activity, &finished, thread] {
                for (int line = 0; line < kLinesEach; ++line)
                    activity.append("t" + std::to_string(thread) + "-" + std::to_string(line) +
                                    text::gbk(" 线程的一行") + "\r\n");
                ++finished;
            });
        // Each append returns once shown, so the threads need this one.
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), kThreads, 30000);
        // The joins come only after every thread has counted itself finished, so they return
        // without blocking.
        for (std::thread& thread : threads)
            thread.join();

        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), kThreads * kLinesEach);
        std::map<int, int> nextOf;
        for (const QString& line : lines) {
            QVERIFY2(line.endsWith(qtText(" 线程的一行")), qPrintable(line));
            // The text before the first space, without its leading 't', is split at '-'. For
            // example, "t2-17 线程的一行" becomes "t2-17", then "2-17", then {"2", "17"}.
            const QStringList parts = line.section(QLatin1Char(' '), 0, 0).mid(1).split('-');
            QCOMPARE(parts.size(), 2);
            const int thread = parts[0].toInt();
            // `nextOf` starts each thread at 0 through the map's default value. Each thread's
            // lines must appear 0, 1, 2 and so on without gaps, while lines of different threads
            // may interleave.
            QCOMPARE(parts[1].toInt(), nextOf[thread]);
            ++nextOf[thread];
        }
    }

    void theNewestLineIsScrolledIntoView() {
        Box log;
        // The box is shown at a small size so that 200 lines overflow it and the scroll bar gets a
        // positive maximum.
        log.box.resize(300, 120);
        log.box.show();
        for (int line = 0; line < 200; ++line)
            log.box.appendLine("line " + std::to_string(line) + "\r\n");

        const QScrollBar* bar = log.box.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void afterShutDownLinesAreDroppedAndTheirThreadsGoOn() {
        Box log;
        log.box.appendLine("before\r\n");
        // `~Box` calls `shutDown` again, so the test also relies on a second call being accepted.
        log.handOver.shutDown();

        // The append comes from another thread after shutdown. The `join` returning shows that the
        // call does not wait forever.
        std::thread worker([&log] { log.box.appendLine("after\r\n"); });
        worker.join();

        QCOMPARE(log.lines(), QStringList{QStringLiteral("before")});
    }
};

QTEST_MAIN(LogBoxTest)
#include "LogBoxTest.moc"
