#pragma once

#include "design/Kit.h"

#include <QStringList>
#include <string_view>

namespace velmo::design {

// One key cap of a shortcut.
class KbdPill {
public:
    // The cap text of a combo token, trimmed: a modifier as Linux desktops name it (Ctrl, Alt,
    // Shift, Super), else the token in upper case.
    static QString symbol(const QString& token);

    static QSizeF size(const Kit& kit, const QString& text, int logicalDpiY);
    static void paint(QPainter& p, Kit& kit, const QRectF& frame, const QString& text, bool isDark);
};

// The key caps of a combo, side by side.
class HotkeyPills {
public:
    static constexpr double kSpacing = 3;
    // Splits on "+", drops empty pieces and maps each through KbdPill::symbol, in order.
    static QStringList tokens(const QString& combo);
    // The combo as a shortcut text, its caps joined by "+": "Ctrl+Alt+K".
    static QString text(const QString& combo);
    static QSizeF size(const Kit& kit, const QString& combo, int logicalDpiY);
    static void paint(QPainter& p, Kit& kit, const QRectF& frame, const QString& combo, bool isDark,
                      int logicalDpiY);
};

} // namespace velmo::design
