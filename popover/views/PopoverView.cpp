#include "popover/views/PopoverView.h"

#include "design/AuroraField.h"
#include "design/GlassBackground.h"
#include "design/Paint.h"
#include "design/PresenceFade.h"
#include "popover/PopoverModel.h"
#include "popover/views/CarvedGlassFrame.h"
#include "popover/views/CogButton.h"
#include "popover/views/CulpritSentence.h"
#include "popover/views/InlineButtons.h"
#include "popover/views/LetterpressWordmark.h"
#include "popover/views/PolishRing.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace velmo::popover {

using design::Animation;
using design::Color;
using design::VelmoTheme;

namespace {

constexpr double kHeadlinePx = 13;
constexpr int kHeadlineLines = 2;
constexpr double kLighterPx = 9;
constexpr double kLighterTracking = 1.6;
constexpr double kQuestionPx = 11.5;
constexpr int kQuestionInset = 10;
constexpr int kSentenceInset = 12;
constexpr int kQuestionSpacing = 8;
constexpr double kFrameRadius = 14;
constexpr double kFrameInset = 4;

int eightBit(double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

Color primaryInk(bool dark) {
    return dark ? Color::srgb(0.949, 0.949, 0.969) : VelmoTheme::ink;
}

// Decoration that takes no clicks and stays out of accessibility.
void makeDecoration(QWidget* w) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// "Approve Helper": a capsule that is always filled (white 0.5, dark 0.08), a little firmer under
// the pointer, with the soft title of the quiet button.
class ApproveLink final : public InlineButton {
public:
    ApproveLink(design::Kit& kit, std::function<void()> action, QWidget* parent)
        : InlineButton(kit, QString::fromUtf8(PopoverModel::kApproveHelperText),
                       design::Weight::medium, 10, std::move(action), parent) {}
    Color fillColor(double hover) const override {
        return isDark() ? Color::white(0.08 + 0.04 * hover) : Color::white(0.5 + 0.2 * hover);
    }
    Color titleColor() const override {
        return isDark() ? Color::white(0.66) : VelmoTheme::inkSecondary;
    }
};

} // namespace

// The soft light behind the content: two blurred radial glows in the state colour at opposite
// corners, dimmed by the calm. Repaints only when its drawn colour or 8-bit opacity moves.
class PopoverView::Halo final : public design::KitWidget {
public:
    explicit Halo(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {
        makeDecoration(this);
    }
    void setLook(const Color& color, double opacity) {
        const QRgb rgb = color.at(1).toQColor().rgb();
        const int alpha = eightBit(opacity);
        if (rgb == rgb_ && alpha == alpha_) {
            return;
        }
        rgb_ = rgb;
        alpha_ = alpha;
        update();
    }
    bool accessibleHidden() const override { return true; }
    std::size_t paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(alpha_ / 255.0);
        const double w = width();
        const double h = height();
        glow(p, {30, 30}, 110, 140, 0.1, 22);
        glow(p, {w - 40, h - 30}, 130, 170, 0.12, 26);
    }

private:
    void glow(QPainter& p, QPointF centre, double radius, double end, double opacity, double blur) {
        const QColor base = QColor::fromRgb(rgb_);
        const QRectF bounds(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        const auto blurred = kit().blurs.blurredDrawing(
            {7.0, centre.x(), centre.y(), radius, static_cast<double>(rgb_), opacity},
            bounds.adjusted(-2 * blur, -2 * blur, 2 * blur, 2 * blur), blur / 2,
            devicePixelRatioF(), [&](QPainter& q) {
                QRadialGradient g(centre, end);
                QColor c = base;
                c.setAlphaF(static_cast<float>(opacity));
                g.setColorAt(0, c);
                c.setAlphaF(0);
                g.setColorAt(0.7, c);
                q.setPen(Qt::NoPen);
                q.setBrush(g);
                q.drawEllipse(bounds);
            });
        design::drawBlurred(p, blurred);
    }

    QRgb rgb_ = 0;
    int alpha_ = 255;
};

// The line under the ring, at most two lines in 234 points; a new text fades in (0.32 s after
// 0.18 s) while the old one fades out (0.18 s).
class PopoverView::Headline final : public design::KitWidget {
public:
    explicit Headline(design::Kit& kit, QWidget* parent)
        : KitWidget(kit, parent), in_(kit.clock, 1), out_(kit.clock, 0) {
        in_.setOnChange([this] { update(); });
        out_.setOnChange([this] { update(); });
    }
    void setText(const QString& text) {
        if (text == text_) {
            return;
        }
        const bool first = text_.isEmpty();
        old_ = text_;
        text_ = text;
        if (first) {
            in_.set(1);
            out_.set(0);
        } else {
            out_.set(1);
            out_.animate(0, Animation::easeOut(0.18));
            in_.set(0);
            in_.animate(1, Animation::easeIn(0.32), std::chrono::milliseconds(180));
        }
        notifyAccessibleChange(QAccessible::NameChanged);
        update();
    }
    QString text() const { return text_; }
    QFont font() const {
        return kit().fonts.font("Fraunces9pt-Regular", kHeadlinePx, logicalDpiY());
    }
    // The height the text needs at the full width, at most two lines.
    int textHeight() const {
        const QFontMetricsF m(font());
        const QRectF r = m.boundingRect(QRectF(0, 0, kHeadlineWidth, 1000),
                                        Qt::AlignHCenter | Qt::TextWordWrap, text_);
        const double lines =
            std::min<double>(kHeadlineLines, std::round(r.height() / m.lineSpacing()));
        return static_cast<int>(std::ceil(std::max(1.0, lines) * m.lineSpacing()));
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font());
        p.setPen(primaryInk(isDark()).toQColor());
        draw(p, old_, out_.value());
        draw(p, text_, in_.value());
    }
    void lookChanged() override { update(); }

private:
    void draw(QPainter& p, const QString& text, double opacity) {
        if (text.isEmpty() || opacity <= 0) {
            return;
        }
        p.setOpacity(std::min(1.0, opacity));
        const QFontMetricsF m(font());
        const QRectF box(0, 0, width(), m.lineSpacing() * kHeadlineLines);
        // Two lines at most; the second ends in an ellipsis when the text runs longer.
        QTextLayout layout(text, font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (int i = 0; i < kHeadlineLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(box.width());
            line.setPosition({0, y});
            y += m.lineSpacing();
        }
        layout.endLayout();
        layout.draw(&p, {0, 0});
    }

    QString text_;
    QString old_;
    design::AnimatedValue in_;
    design::AnimatedValue out_;
};

// The "% LIGHTER" label: Geist 9 medium with wide tracking.
class PopoverView::Caption final : public design::KitWidget {
public:
    explicit Caption(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}
    void setTexts(const QString& text, const QString& name) {
        if (text == text_ && name == name_) {
            return;
        }
        text_ = text;
        name_ = name;
        update();
    }
    QFont font() const {
        QFont f = geist(kLighterPx, design::Weight::medium);
        f.setLetterSpacing(QFont::AbsoluteSpacing, kLighterTracking);
        return f;
    }
    int textHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).height())); }
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen((isDark() ? Color::white(0.3) : VelmoTheme::inkFaint).toQColor());
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QString name_;
};

// The glass plate of the culprit row: white 0.5 (dark 0.08) in a 10-point rounded rectangle,
// edged inside with a 0.6-point line.
class PopoverView::Plate final : public design::KitWidget {
public:
    explicit Plate(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDark();
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(plate, (dark ? Color::white(0.08) : Color::white(0.5)).toQColor());
        const QRectF edge = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
        p.setPen(QPen((dark ? Color::white(0.1) : VelmoTheme::glassEdge).toQColor(), 0.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(edge, 9.7, 9.7);
    }
};

// "Quit <name>?" on one line, the name cut at the tail so the buttons keep their width. The
// name is outside input and drawn as plain text.
class PopoverView::Question final : public design::KitWidget {
public:
    explicit Question(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}
    void setName(const QString& name) {
        if (name == name_) {
            return;
        }
        name_ = name;
        update();
    }
    QString text() const { return QStringLiteral("Quit %1?").arg(name_); }
    QFont font() const { return geist(kQuestionPx, design::Weight::medium); }
    QString shownText() const {
        return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width());
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override { return text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(primaryInk(isDark()).toQColor());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    }

private:
    QString name_;
};

// The question and its two buttons, one piece so they come and go together.
class PopoverView::ConfirmRow final : public design::KitWidget {
public:
    ConfirmRow(design::Kit& kit, QWidget* parent) : KitWidget(kit, parent) {}
    void setQuestion(const Question* question) { question_ = question; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleName() const override;

private:
    const Question* question_ = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// A piece that comes and goes: it fades while it slides in from its edge, or back out to it, by
// its own height; on its way out it takes no clicks, once gone it is hidden, and the view is told
// at each step so that what lies beneath moves with it.
class PopoverView::Entrance {
public:
    enum class Edge { top, bottom };

    Entrance(design::Kit& kit, QWidget& piece, Edge edge, bool shown, std::function<void()> onStep)
        : piece_(&piece), edge_(edge), fade_(kit.clock, piece, shown ? 1 : 0) {
        piece.setVisible(shown);
        fade_.setOnStep([this, onStep = std::move(onStep)] {
            if (fade_.gone()) {
                piece_->hide();
            }
            onStep();
        });
    }

    // Comes or goes with `animation`, or at once without one; a repeated word changes nothing.
    void present(bool shown, const std::optional<Animation>& animation) {
        if (shown == this->shown()) {
            return;
        }
        move(shown ? 1 : 0, animation);
    }
    bool shown() const { return fade_.target() > 0; }
    double presence() const { return fade_.presence(); }
    // How far from its place it is drawn, for a piece `height` high.
    int offset(int height) const {
        const double away = (1 - presence()) * height;
        return static_cast<int>(std::lround(edge_ == Edge::top ? -away : away));
    }

private:
    void move(double to, const std::optional<Animation>& animation) {
        if (animation) {
            fade_.animateTo(to, *animation);
        } else {
            fade_.jumpTo(to);
        }
        piece_->setAttribute(Qt::WA_TransparentForMouseEvents, to <= 0);
        if (to > 0) {
            piece_->show();
        }
    }

    QWidget* piece_;
    Edge edge_;
    design::PresenceFade fade_;
};

QString PopoverView::ConfirmRow::accessibleName() const {
    return question_ ? question_->text() : QString();
}

PopoverView::PopoverView(design::Kit& kit, PopoverModel& model, bool compositorRunning,
                         QWidget* parent)
    : KitWidget(kit, parent), model_(&model), compositorRunning_(compositorRunning) {
    // Back to front: creation order is stacking order.
    glass_ = new design::GlassBackground(kit, design::GlassBackground::Material::popover,
                                         design::GlassBackground::BlendingMode::behindWindow,
                                         compositorRunning, this);
    halo_ = new Halo(kit, this);
    aurora_ = new design::AuroraField(kit, this);
    makeDecoration(aurora_);
    wordmark_ = new LetterpressWordmark(kit, this);
    cog_ = new CogButton(
        kit, [this] { model_->openSettings(); }, this);
    cog_->setAccessibleTexts(QString::fromUtf8(PopoverModel::kSettingsAccessibilityLabel),
                             QString::fromUtf8(PopoverModel::kSettingsAccessibilityHint));
    ring_ = new PolishRing(
        kit, [this] { model_->tapRing(); }, this);
    ring_->setOnHoverChanged([this](bool inside) { model_->setHovered(inside); });
    headline_ = new Headline(kit, this);
    lighter_ = new Caption(kit, this);
    approve_ = new ApproveLink(
        kit, [this] { model_->approveHelper(); }, this);
    plate_ = new Plate(kit, this);
    sentence_ = new CulpritSentence(
        kit,
        [this](const CulpritName& name) {
            model_->confirmQuit({name.name.toStdString(), name.desktopId.toStdString()});
        },
        plate_);
    confirm_ = new ConfirmRow(kit, plate_);
    question_ = new Question(kit, confirm_);
    confirm_->setQuestion(question_);
    cancel_ = new InlineQuietButton(
        kit, QStringLiteral("Cancel"), [this] { model_->cancelQuitConfirmation(); }, confirm_);
    quit_ = new InlineProminentButton(
        kit, QStringLiteral("Quit"), [this] { model_->quitConfirmedApp(); }, confirm_);
    frame_ = new CarvedGlassFrame(kit, kFrameRadius, kFrameInset, this);
    makeDecoration(frame_);
    setFocusPolicy(Qt::StrongFocus);

    const bool visible = model_->state().presentationPhase() == PresentationPhase::visible;
    contentFade_ =
        std::make_unique<design::PresenceFade>(kit.clock, *this, visible || !compositorRunning);
    const auto relayout = [this] { layoutPieces(); };
    using Edge = Entrance::Edge;
    lighterEntrance_ = std::make_unique<Entrance>(kit, *lighter_, Edge::top, false, relayout);
    approveEntrance_ = std::make_unique<Entrance>(kit, *approve_, Edge::top, false, relayout);
    rowEntrance_ = std::make_unique<Entrance>(kit, *plate_, Edge::top, false, relayout);
    sentenceEntrance_ = std::make_unique<Entrance>(kit, *sentence_, Edge::top, false, relayout);
    confirmEntrance_ = std::make_unique<Entrance>(kit, *confirm_, Edge::bottom, false, relayout);

    const auto size = model_->preferredPopoverSize();
    resize(kWidth, static_cast<int>(size.height));
    watch_ = model_->observe([this] { sync(); });
    sync();
}

PopoverView::~PopoverView() = default;

void PopoverView::setCompositorRunning(bool running) {
    compositorRunning_ = running;
    glass_->setCompositorRunning(running);
    const bool visible = model_->state().presentationPhase() == PresentationPhase::visible;
    contentFade_->jumpTo(visible || !running ? 1 : 0);
}

QWidget& PopoverView::culpritRow() const {
    return *plate_;
}
QWidget& PopoverView::headlineView() const {
    return *headline_;
}
QWidget& PopoverView::haloView() const {
    return *halo_;
}
QWidget& PopoverView::lighterView() const {
    return *lighter_;
}
QString PopoverView::headline() const {
    return headline_->text();
}
bool PopoverView::showsConfirmation() const {
    return confirmEntrance_->shown() && rowEntrance_->shown();
}

double PopoverView::contentOpacity() const {
    return contentFade_->presence();
}

QRect PopoverView::ringFrame() const {
    return ring_->geometry().marginsRemoved(ring_->bleed());
}

std::size_t PopoverView::paintCount() const {
    // The halo lies under every piece, so it paints in every pass, whatever asked for it.
    return halo_->paints;
}

QSize PopoverView::sizeHint() const {
    return {kWidth, static_cast<int>(model_->preferredPopoverSize().height)};
}

void PopoverView::showEvent(QShowEvent*) {
    // Each showing starts from the folded look, however the last one ended.
    if (compositorRunning_) {
        contentFade_->jumpTo(0);
    }
    model_->appear();
}

void PopoverView::resizeEvent(QResizeEvent*) {
    layoutPieces();
}

void PopoverView::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && model_->state().confirmingQuit()) {
        model_->quitConfirmedApp();
        e->accept();
        return;
    }
    KitWidget::keyPressEvent(e);
}

void PopoverView::sync() {
    const PopoverModel& m = *model_;
    const PopoverState& s = m.state();

    const Color palette = m.auroraPalette();
    halo_->setLook(palette, m.haloOpacity());
    aurora_->setStateColor(palette);
    aurora_->setCalmIntensity(m.calmIntensity());
    aurora_->setClearTrigger(s.auroraClearTrigger());
    frame_->setStateColor(palette);

    ring_->setProgress(s.animatedProgress().value());
    ring_->setRingState(s.animatedState());
    ring_->setFullPolishAvailable(m.isFullPolishAvailable());
    ring_->setCelebrationScale(s.celebrationScale().value());
    ring_->setTexts({qs(m.ringToolTip()), qs(m.ringAccessibilityLabel()),
                     qs(m.ringAccessibilityHint()), qs(m.ringAccessibilityValue())});

    headline_->setText(qs(m.headline()));

    // The outcome's rows come and go as the outcome does: with its animation, or at once (and at
    // once while the popover is closed, so nothing moves unseen).
    const auto outcomeAnimation = isVisible() ? s.outcomeAnimation() : std::nullopt;
    const auto lighter = m.lighterLabel();
    if (lighter) {
        lighter_->setTexts(qs(*lighter), qs(m.lighterAccessibilityLabel().value_or("")));
    }
    lighterEntrance_->present(lighter.has_value(), outcomeAnimation);
    const bool link = m.showsHelperSettingsLink();
    if (link) {
        approve_->setPlainToolTip(qs(m.approveHelperToolTip()));
    }
    approveEntrance_->present(link, outcomeAnimation);

    syncCulpritRow();
    syncPhase();
    layoutPieces();
}

void PopoverView::syncPhase() {
    const PresentationPhase phase = model_->state().presentationPhase();
    if (phase_ == phase) {
        return;
    }
    const bool first = !phase_.has_value();
    phase_ = phase;
    const double to = phase == PresentationPhase::visible ? 1 : 0;
    if (!compositorRunning_) {
        contentFade_->jumpTo(1);
    } else if (first) {
        contentFade_->jumpTo(to);
    } else {
        contentFade_->animateTo(to, PopoverModel::phaseChange(phase));
    }
}

void PopoverView::syncCulpritRow() {
    const PopoverModel& m = *model_;
    const PopoverState& s = m.state();
    const auto& confirming = s.confirmingQuit();
    const std::optional<std::string> asking =
        confirming ? std::optional(confirming->name) : std::nullopt;
    const auto data = m.culpritData();
    CulpritNames names;
    if (data) {
        for (const CulpritApp& app : data->apps) {
            names.names.push_back({qs(app.name), qs(app.desktopId)});
        }
        names.verb = qs(data->verb);
    }
    // The first look is drawn as it is. After that the row fades in and out with the names' ease
    // (or the question's spring), and inside a row already there the sentence and the question
    // swap with the row's spring, sliding to and from their edges. A row coming in brings its
    // content as it is; a row going out takes it along unchanged.
    const bool askingChanged = confirming_.has_value() && *confirming_ != asking;
    const bool namesChanged = names_.has_value() && *names_ != names;
    confirming_ = asking;
    names_ = names;
    std::optional<Animation> rowAnimation;
    if (askingChanged) {
        rowAnimation = PopoverModel::culpritRowQuestionChange();
    } else if (namesChanged) {
        rowAnimation = PopoverModel::culpritNamesChange();
    }
    const bool row = m.showsCulpritRow();
    const bool rowWasShown = rowEntrance_->shown();
    rowEntrance_->present(row, isVisible() ? rowAnimation : std::nullopt);
    if (!row) {
        return;
    }
    std::optional<Animation> swap;
    if (rowWasShown && askingChanged && isVisible()) {
        swap = PopoverModel::culpritRowQuestionChange();
    }
    if (confirming) {
        question_->setName(qs(confirming->name));
    }
    confirmEntrance_->present(confirming.has_value(), swap);
    if (data && names != sentence_->names()) {
        sentence_->setNames(names);
    }
    sentenceEntrance_->present(!confirming && data.has_value(), swap);
}

void PopoverView::layoutPieces() {
    const int w = width();
    glass_->setGeometry(rect());
    halo_->setGeometry(rect());
    frame_->setGeometry(rect());

    // Header: wordmark on the left, cog on the right, centred on one line.
    const QSize mark = wordmark_->frameSize();
    const int headerHeight = std::max(mark.height(), CogButton::kSide);
    const int headerMid = kHeaderTop + headerHeight / 2;
    wordmark_->setFrameGeometry(
        QRect(kHeaderSide, headerMid - mark.height() / 2, mark.width(), mark.height()));
    cog_->setFrameGeometry(QRect(w - kHeaderSide - CogButton::kSide,
                                 headerMid - CogButton::kSide / 2, CogButton::kSide,
                                 CogButton::kSide));
    int y = kHeaderTop + headerHeight + kHeaderBottom;

    // Ring area, the aurora behind the ring spilling beyond it.
    y += kRingAreaTop;
    const QRect ringArea((w - kRingAreaWidth) / 2, y, kRingAreaWidth, kRingAreaHeight);
    const QSize auroraSize = aurora_->sizeHint();
    aurora_->setGeometry(QRect(QPoint(0, 0), auroraSize)
                             .translated(ringArea.center() -
                                         QPoint(auroraSize.width() / 2, auroraSize.height() / 2)));
    const int side = static_cast<int>(ringface::kDiameter);
    ring_->setFrameGeometry(QRect(ringArea.center().x() - side / 2 + 1,
                                  ringArea.center().y() - side / 2 + 1, side, side));
    y += kRingAreaHeight + kHeadlineGap;

    const int headlineHeight = headline_->textHeight();
    headline_->setGeometry((w - kHeadlineWidth) / 2, y, kHeadlineWidth, headlineHeight);
    y += headlineHeight;

    // A row that comes or goes takes its room in step with its fade, so the rows beneath ease.
    const auto room = [](const Entrance& e, int gap, int height) {
        return static_cast<int>(std::lround((gap + height) * e.presence()));
    };
    if (!lighter_->isHidden()) {
        const int h = lighter_->textHeight();
        lighter_->setGeometry(0, y + kLighterGap + lighterEntrance_->offset(h), w, h);
        y += room(*lighterEntrance_, kLighterGap, h);
    }
    if (!approve_->isHidden()) {
        const QSize link = approve_->frameSize();
        approve_->setFrameGeometry(QRect((w - link.width()) / 2,
                                         y + kLinkGap + approveEntrance_->offset(link.height()),
                                         link.width(), link.height()));
        y += room(*approveEntrance_, kLinkGap, link.height());
    }
    if (!plate_->isHidden()) {
        const int rowWidth = w - 2 * kCulpritRowInset;
        plate_->setGeometry(kCulpritRowInset, y + kCulpritGap, rowWidth, kCulpritRowHeight);

        const QMargins b = sentence_->bleed();
        const int sentenceWidth = rowWidth - 2 * kSentenceInset;
        const int sentenceHeight =
            sentence_->heightForWidth(sentenceWidth + b.left() + b.right()) - b.top() - b.bottom();
        sentence_->setFrameGeometry(QRect(kSentenceInset,
                                          (kCulpritRowHeight - sentenceHeight) / 2 +
                                              sentenceEntrance_->offset(kCulpritRowHeight),
                                          sentenceWidth, sentenceHeight));

        confirm_->setGeometry(0, confirmEntrance_->offset(kCulpritRowHeight), rowWidth,
                              kCulpritRowHeight);
        const QSize quit = quit_->frameSize();
        const QSize cancel = cancel_->frameSize();
        int x = rowWidth - kQuestionInset - quit.width();
        quit_->setFrameGeometry(
            QRect(x, (kCulpritRowHeight - quit.height()) / 2, quit.width(), quit.height()));
        x -= kQuestionSpacing + cancel.width();
        cancel_->setFrameGeometry(
            QRect(x, (kCulpritRowHeight - cancel.height()) / 2, cancel.width(), cancel.height()));
        const int questionWidth = std::max(0, x - kQuestionSpacing - kQuestionInset);
        question_->setGeometry(kQuestionInset, 0, questionWidth, kCulpritRowHeight);
    }
}

} // namespace velmo::popover
