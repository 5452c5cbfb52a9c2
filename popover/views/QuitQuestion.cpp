#include "popover/views/QuitQuestion.h"

#include "design/values/VelmoTheme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmo::popover {

QuitQuestion::QuitQuestion(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}

void QuitQuestion::setName(const QString& name) {
    if (name == name_) {
        return;
    }
    name_ = name;
    update();
}

QString QuitQuestion::shownText() const {
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width());
}

void QuitQuestion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(design::VelmoTheme::primaryInk(isDark()).toQColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

ConfirmRow::ConfirmRow(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}

QString ConfirmRow::accessibleName() const {
    return question_ ? question_->text() : QString();
}

} // namespace velmo::popover
