// Text from lists, file names and the system made safe to print on a terminal.
#pragma once

#include <QByteArray>
#include <QStringView>

// `text` as UTF-8 with every control character escaped, so a URL, picture name or path can neither move the
// cursor, recolour or clear the terminal, nor break a line or a tab-separated field: C0 controls and DEL as
// "\xNN" (ESC is "\x1b", a tab "\x09"), C1 controls (U+0080-U+009F) and the bidirectional controls that
// reorder what follows them (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F, U+061C) as "\uNNNN", so that a
// name cannot make itself or the rest of its line read backwards. A backslash itself stays
// as it is, so the escaped text cannot always be told from a name that holds those characters literally;
// it is meant for reading, not for parsing back.
QByteArray TerminalText(QStringView text);
