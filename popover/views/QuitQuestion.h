#pragma once

#include "design/Kit.h"

namespace velmo::popover {

// "Quit <name>?" on one line, the name cut at the tail so the buttons keep their width. The
// name is outside input and drawn as plain text.
class QuitQuestion final : public design::KitWidget {
public:
    static constexpr double kPx = 11.5;

    explicit QuitQuestion(design::Kit& kit, QWidget* parent = nullptr);

    void setName(const QString& name);
    QString text() const { return QStringLiteral("Quit %1?").arg(name_); }
    QFont font() const { return geist(kPx, design::Weight::medium); }
    QString shownText() const;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return text(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
};

// The question and its two buttons, one piece so they come and go together; accessibility reads
// the question as its name.
class ConfirmRow final : public design::KitWidget {
public:
    explicit ConfirmRow(design::Kit& kit, QWidget* parent = nullptr);

    void setQuestion(const QuitQuestion* question) { question_ = question; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleName() const override;

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    const QuitQuestion* question_ = nullptr;
};

} // namespace velmo::popover
