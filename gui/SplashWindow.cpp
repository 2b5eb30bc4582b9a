/*
 * Builds the start-up splash: a banner picture, a status label and a progress bar from 0 to 100.
 * showPainted blocks until the window is on screen. After that, each change pumps events at once,
 * so it shows while the GUI thread is busy.
 */
#include "SplashWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "PagePictures.h"

namespace quillon::gui {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("splashWindow"));
    auto* picture = new QLabel(this);
    picture->setPixmap(bannerPicture(ToolbarButton::Start, QSize(360, 120)));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("splashStatus"));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
}

void SplashWindow::showPainted() {
    show();
    // A desktop that never maps it (none at all) is not waited for long.
    constexpr int kMapWaitMs = 2000;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    // Polls every 10 ms. The loop ends when the native window reports that it is exposed, or once
    // 2 s have passed.
    connect(&poll, &QTimer::timeout, &loop, [this, &loop, &waited] {
        const QWindow* window = windowHandle();
        if ((window != nullptr && window->isExposed()) || waited.elapsed() > kMapWaitMs)
            loop.quit();
    });
    poll.start();
    // User input is held back during the wait. The repaint afterwards draws onto the window that
    // is now visible.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void SplashWindow::setStatus(const QString& status) {
    m_status->setText(status);
    paintNow();
}

void SplashWindow::setProgress(int percent) {
    m_progress->setValue(percent);
    paintNow();
}

QString SplashWindow::status() const {
    return m_status->text();
}

int SplashWindow::progress() const {
    return m_progress->value();
}

void SplashWindow::paintNow() {
    // Runs pending events, including the repaint that setText or setValue schedules, with user
    // input held back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace quillon::gui
