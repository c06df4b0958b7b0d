// Text from lists, file names and the system made safe to print on a terminal.
#include "terminal_text.h"

#include <QString>

namespace {

// The characters that reorder the text around them on a terminal that follows the bidirectional algorithm
// (embeddings, overrides, isolates and marks): a name can make itself read as another.
bool IsBidiControl(char16_t u) {
    return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f ||
           u == 0x061c;
}

}  // namespace

QByteArray TerminalText(QStringView text) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            safe += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if ((u >= 0x80 && u <= 0x9f) || IsBidiControl(u))
            safe += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe.toUtf8();
}
