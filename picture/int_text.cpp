// Whole numbers typed by the user.
#include "int_text.h"

#include <QCoreApplication>
#include <limits>

std::optional<int> StrToInt32(const QString& text) {
    // Only the space character is skipped; a tab or any other blank makes the text invalid.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text, spaces alone or a lone sign give nothing.
    if (i == n) return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Allowing one above INT_MAX lets -2147483648 through, and it stops a long run of digits
        // before qint64 could overflow.
        if (value > qint64(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // This rejects the one value 2147483648 without a minus sign, which the loop let through.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

QString NotAnIntegerMessage(const QString& text) {
    return QCoreApplication::translate("bildoro", "'%1' is not a valid integer").arg(text);
}
