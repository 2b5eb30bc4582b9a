/*
 * Prepares a Qt desktop for Chinese before any window opens: setUpDesktopLocale installs Qt's own
 * zh_CN translator, then checks the application font. It keeps the default font when the family it
 * really resolves to covers Simplified Chinese. Otherwise it looks for a Chinese family in three
 * passes: a fixed preference list, then a proportional family whose name contains "Sans", then any
 * family the database reports for Simplified Chinese. The chosen family is then set after the
 * resolved one.
 */
#include "DesktopLocale.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace quillon::gui {
namespace {

// Asks the font database which writing systems the family covers, so the check goes by the
// installed font files rather than by the family's name.
bool hasChinese(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

} // namespace

void setUpDesktopLocale(QApplication& app) {
    installQtTranslations(app);
    chooseChineseFont();
}

bool installQtTranslations(QApplication& app) {
    // Owned by the application, which keeps it for its whole life.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator was parented to the application, so without this delete a translator that
        // loaded nothing would stay alive for the application's whole life.
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

QStringList preferredChineseFamilies() {
    return {QStringLiteral("Noto Sans CJK SC"),   QStringLiteral("Noto Sans SC"),
            QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("WenQuanYi Zen Hei"),  QStringLiteral("Droid Sans Fallback"),
            QStringLiteral("Noto Serif CJK SC"),  QStringLiteral("AR PL UMing CN")};
}

QString chooseChineseFont() {
    QFont font = QApplication::font();
    // The family the desktop's default really resolves to, not the one asked for.
    const QString resolved = QFontInfo(font).family();
    if (hasChinese(resolved))
        return {};
    // Only families the database reports for Simplified Chinese; the preference list is matched
    // against these, so an uninstalled name is never picked.
    const QStringList available = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QString chosen;
    for (const QString& family : preferredChineseFamilies()) {
        if (available.contains(family)) {
            chosen = family;
            break;
        }
    }
    if (chosen.isEmpty()) {
        // Any family with Chinese will do, a sans one before the others.
        for (const QString& family : available) {
            // QString::contains is case-sensitive here, so "Noto Sans Mono CJK" counts only if it
            // is not fixed pitch, and a name with lower-case "sans" does not count.
            if (!QFontDatabase::isFixedPitch(family) && family.contains(QLatin1String("Sans"))) {
                chosen = family;
                break;
            }
        }
    }
    if (chosen.isEmpty() && !available.isEmpty())
        chosen = available.front();
    if (chosen.isEmpty())
        return {};
    // Resolved family first keeps Latin letters as the desktop draws them; Qt falls back to the
    // chosen family only for characters the first one lacks.
    font.setFamilies({resolved, chosen});
    QApplication::setFont(font);
    return chosen;
}

} // namespace quillon::gui
