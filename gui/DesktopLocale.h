#pragma once

#include <QString>
#include <QStringList>

class QApplication;

namespace quillon::gui {

// What a Chinese seller needs of the desktop before the first window: Qt's
// own dialogs and buttons in Chinese, and a font that has the Chinese
// characters. User-interface thread, after the QApplication exists.
void setUpDesktopLocale(QApplication& app);

// Loads Qt's zh_CN translations (qtbase_zh_CN from Qt's translations
// folder) into the application: "取消" on the standard buttons, "文件名" in
// the file dialog. False when they are not installed; the program's own
// captions are Chinese in any case.
bool installQtTranslations(QApplication& app);

// The families worth asking for when a font lacks Chinese, best first.
QStringList preferredChineseFamilies();

// When the application font cannot show Chinese, gives it a family that
// can (preferredChineseFamilies first, else any the system has for
// Simplified Chinese) before the default family, which keeps the Latin
// letters as the desktop draws them. The family taken for Chinese, or an
// empty text when the default already has it or the system has none.
QString chooseChineseFont();

} // namespace quillon::gui
