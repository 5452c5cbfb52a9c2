/*
 * Shows one startup item's text column: the name followed by its capsule tags, a description
 * paragraph and a meta line. Accessibility reads the column as one static-text element with its
 * children hidden. Its height depends on its width.
 */
#pragma once

#include "design/Kit.h"
#include "startup/StartupItem.h"
#include "startup/views/MetaLine.h"
#include "startup/views/Paragraph.h"
#include "startup/views/StartupTags.h"

#include <memory>
#include <vector>

namespace velmo::startup {

// The name with its tags, the description and the meta line of a row, read as one element.
class StartupRowText final : public design::KitWidget {
public:
    StartupRowText(design::Kit& kit, StartupItem item, QWidget* parent = nullptr);

    void setItem(StartupItem item);
    design::Color titleColor() const;
    // The tags shown after the name, in order.
    std::vector<const CapsuleTag*> tags() const;
    const MetaLine& metaLine() const { return *meta_; }
    int descriptionLineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The preferred size is 300 wide, with whatever height the text needs at that width.
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleName() const override;
    // Tags and meta line are not announced separately; accessibleName is what gets read for them.
    bool accessibleChildrenHidden() const override { return true; }

    static constexpr double kNamePx = 13;
    static constexpr double kTagGap = 8;
    static constexpr double kLineGap = 3;
    static constexpr double kMetaTop = 5;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { layoutChildren(); }
    void lookChanged() override;

private:
    void rebuildTags();
    void layoutChildren();
    QString shownName() const;
    double titleLineHeight() const;
    const Paragraph& description() const;

    StartupItem item_;
    std::vector<CapsuleTag*> tags_;
    MetaLine* meta_;
    // Declared mutable so that const members such as description() can set it.
    mutable std::unique_ptr<Paragraph> description_;
};

} // namespace velmo::startup
