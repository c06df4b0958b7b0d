// The scripts the browser host puts into pages, read once from their resources.
#include "page_scripts.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>

namespace {

constexpr TPageScript kScripts[] = {TPageScript::StatusAndTitle, TPageScript::ElementShown,
                                    TPageScript::HideElements,   TPageScript::ElementBox,
                                    TPageScript::BlankMayChange, TPageScript::SomethingToDraw,
                                    TPageScript::Settle};

// What an expression that calls the script begins with: the function, parenthesised. The line break keeps a
// comment on the script's last line from taking the parenthesis with it.
const QString& CallHead(TPageScript script) {
    static const QHash<TPageScript, QString> heads = [] {
        QHash<TPageScript, QString> made;
        for (const TPageScript s : kScripts) {
            QFile file(PageScriptResource(s));
            const QString text =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
            if (text.isEmpty())
                qFatal("The page script %s is not built in", qPrintable(PageScriptResource(s)));
            made.insert(s, u'(' + text + QStringLiteral("\n)("));
        }
        return made;
    }();
    return heads.find(script).value();
}

}  // namespace

QString PageScriptResource(TPageScript script) {
    const char* name = "";
    switch (script) {
        case TPageScript::StatusAndTitle:
            name = "status_and_title";
            break;
        case TPageScript::ElementShown:
            name = "element_shown";
            break;
        case TPageScript::HideElements:
            name = "hide_elements";
            break;
        case TPageScript::ElementBox:
            name = "element_box";
            break;
        case TPageScript::BlankMayChange:
            name = "blank_may_change";
            break;
        case TPageScript::SomethingToDraw:
            name = "something_to_draw";
            break;
        case TPageScript::Settle:
            name = "settle";
            break;
    }
    return QStringLiteral(":/page/scripts/%1.js").arg(QLatin1String(name));
}

QString PageScriptCall(TPageScript script, const QJsonArray& args) {
    // The arguments as JSON's array without its brackets: a list of JavaScript values.
    const QByteArray list = QJsonDocument(args).toJson(QJsonDocument::Compact);
    return CallHead(script) + QString::fromUtf8(list.mid(1, list.size() - 2)) + u')';
}

QString PageScriptName(const QString& expression) {
    for (const TPageScript s : kScripts)
        if (expression.startsWith(CallHead(s))) return PageScriptResource(s);
    return {};
}
