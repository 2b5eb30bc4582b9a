#pragma once

// A main window started against a sandbox market of its own, with its
// options file in a temporary folder and dialogs that answer from a script.

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AddressBox.h"
#include "CollectPage.h"
#include "MainWindow.h"
#include "QtText.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "app/Startup.h"
#include "sim/SandboxMarket.h"
#include "sim/SandboxStarter.h"

namespace quillon::gui::testing {

// A small market: a run over all of it ends within a second or two.
inline sim::MarketConfig smallMarket() {
    sim::MarketConfig config;
    config.storeCount = 1;
    config.itemsPerStore = 8;
    config.itemsPerPage = 4;
    config.mainPicturesPerItem = 1;
    config.propPicturesPerItem = 1;
    return config;
}

// The small market slow enough that a pause or a stop lands in mid-run.
inline sim::MarketConfig slowMarket() {
    sim::MarketConfig config = smallMarket();
    config.latencyMs = 60;
    return config;
}

class SandboxWindow {
  public:
    // `adjust` may change the start-up options before the window is made.
    explicit SandboxWindow(const sim::MarketConfig& config = smallMarket(),
                           const std::function<void(StartUpOptions&)>& adjust = {}) {
        app::StartupOptions request;
        request.optionsFile = folder.file("options.ini");
        request.sandbox = sim::sandboxStarter(market, config);
        std::string error;
        std::optional<app::Startup> prepared = app::Startup::prepare(request, error);
        if (!prepared)
            qFatal("%s", error.c_str());
        StartUpOptions options;
        options.startup = std::move(*prepared);
        options.bindToFirstProcessor = false;
        options.splashPause = std::chrono::milliseconds(0);
        options.terminate = [this](int code) { exitCodes.push_back(code); };
        if (adjust)
            adjust(options);
        window = std::make_unique<MainWindow>(dialogs, options);
    }

    ~SandboxWindow() {
        window.reset();
        market.stop();
    }

    std::optional<int> startUp() { return window->startUp(); }

    CollectPage* page() const { return window->collectPage(); }
    template <typename T> T* find(const char* name) const {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no widget named %s", name);
        return widget;
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Every item of the market's first store as list rows.
    void fillList(int count) {
        const sim::Catalog& catalog = market.catalog();
        for (int index = 0; index < count; ++index) {
            const std::string id = catalog.itemId(0, index);
            window->itemList().append({catalog.itemTitle(0, index), catalog.itemPrice(0, index),
                                       "http://" + catalog.itemHost() + "/item.htm?id=" + id, id});
        }
        page()->updateCountLabel();
    }

    // Started, with `items` rows and the data file items.csv in its folder.
    void prepareRun(int items) {
        if (startUp().has_value())
            qFatal("start-up failed");
        fillList(items);
        setSavePath(folder.file("items.csv"));
    }

    // Types `address`, presses "添加到列表" and waits until the add has made
    // its rows and log lines; readers it started may go on.
    void addAddress(const QString& address) {
        QSignalSpy ended(window.get(), &MainWindow::addEnded);
        page()->addressBox()->setText(address);
        click("addButton");
        if (window->isAdding() && !ended.wait(60000))
            qFatal("the add did not end");
    }

    void setSavePath(const std::string& path) {
        page()->savePathBox()->setText(QString::fromStdString(path));
        page()->renewSavePath();
    }

    support::TempFolder folder;
    sim::SandboxMarket market;
    ScriptedDialogs dialogs;
    std::vector<int> exitCodes;
    std::unique_ptr<MainWindow> window;
};

} // namespace quillon::gui::testing
