/*
 * Turns the data source's answers into a tree of child widgets and keeps them placed. reloadData()
 * rebuilds the sections and takes in the item views, then relayOut() positions them; a resize runs
 * only the second step, so widgets survive a width change. Placement and heightForWidth() use the
 * same geometry and item counts, so the height reported for a width agrees with the layout made at
 * it. Section views own their item views as Qt parents, and sections_ holds plain pointers to
 * both.
 */
#include "snippets/views/SnippetGridView.h"

#include "snippets/SnippetItem.h"
#include "snippets/views/SnippetGridItemView.h"

#include <QPainter>
#include <QResizeEvent>
#include <cmath>

namespace vtl {

namespace {

// A section: the header band at its top and its items below.
class SnippetGridSectionView final : public QWidget {
public:
    SnippetGridSectionView(QString title, bool drawsLine, QWidget* parent)
        : QWidget(parent)
        , title_(std::move(title))
        , drawsLine_(drawsLine) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int band = int(SnippetGridGeometry::headerHeight);
        // The line keeps 10 pixels clear at each side: a 300 wide section gets one 280 wide,
        // starting at x 10.
        if (drawsLine_) painter.fillRect(QRect(10, 0, width() - 20, 1), QColor(160, 160, 160));
        QFont font;
        font.setPixelSize(18);
        font.setBold(true);
        painter.setFont(font);
        const QRect text(12, 0, width() - 24, band);
        // Dark grey with a white shadow below it.
        painter.setPen(Qt::white);
        // The white copy goes first and one pixel lower, so the grey text covers all of it but a
        // thin lower edge.
        painter.drawText(text.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setPen(Qt::darkGray);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
    bool drawsLine_;
};

} // namespace

SnippetGridView::SnippetGridView(QWidget* parent)
    : QWidget(parent) {
    setMinimumWidth(int(std::ceil(geometry_.minimumWidth())));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SnippetGridView::reloadData() {
    // Deleting a section's view also deletes the item views parented to it. Pointers got earlier
    // from sectionView(), allItems() or itemWithIdentifier() are dead after this.
    for (Section& section : sections_)
        delete section.view;
    sections_.clear();
    if (source_) {
        const std::size_t count = source_->numberOfSectionsInGrid();
        for (std::size_t index = 0; index < count; ++index) {
            Section section;
            section.sectionID = source_->identifierForSection(index);
            section.view = new SnippetGridSectionView(
                QString::fromStdString(source_->titleOfSectionWithID(section.sectionID)), index > 0, this);
            const std::size_t items = source_->numberOfItemsInSectionWithID(section.sectionID);
            for (std::size_t item = 0; item < items; ++item) {
                SnippetGridItemView* view = source_->viewForSectionWithID(section.sectionID, item);
                if (!view) continue;
                view->setParent(section.view);
                section.items.push_back(view);
            }
            sections_.push_back(std::move(section));
        }
    }
    relayOut();
    // Qt keeps a child hidden when it joins a parent that is already visible, so each one is shown
    // here, after relayOut() has given it its place.
    for (Section& section : sections_) {
        section.view->show();
        for (SnippetGridItemView* item : section.items)
            item->show();
    }
    // New item counts can change the height at an unchanged width, which a surrounding layout
    // learns only through this call.
    updateGeometry();
}

std::vector<std::size_t> SnippetGridView::itemCounts() const {
    std::vector<std::size_t> counts;
    for (const Section& section : sections_)
        counts.push_back(section.items.size());
    return counts;
}

int SnippetGridView::heightForWidth(int width) const {
    // Rounded up, so that a fractional total does not cut the last row.
    return int(std::ceil(geometry_.layout(width, itemCounts()).totalHeight));
}

QSize SnippetGridView::sizeHint() const {
    const int width = std::max(this->width(), minimumWidth());
    return QSize(width, heightForWidth(width));
}

void SnippetGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayOut();
}

void SnippetGridView::relayOut() {
    layout_ = geometry_.layout(width(), itemCounts());
    // Both lists bound the loops, so a section or item without a place in the layout keeps its old
    // geometry.
    for (std::size_t index = 0; index < sections_.size() && index < layout_.sections.size(); ++index) {
        const Section& section = sections_[index];
        const SnippetGridSectionLayout& placed = layout_.sections[index];
        section.view->setGeometry(0, int(std::lround(placed.top)), width(), int(std::lround(placed.height)));
        for (std::size_t item = 0; item < section.items.size() && item < placed.cells.size(); ++item) {
            // In a section 200 high, a cell 40 high at y 150 gets its top at 200 - 150 - 40 = 10.
            const Rect& cell = placed.cells[item];
            // Cells count y up from the section's bottom.
            section.items[item]->setGeometry(
                int(std::lround(cell.origin.x)),
                int(std::lround(placed.height - cell.origin.y - cell.size.height)),
                int(std::lround(cell.size.width)), int(std::lround(cell.size.height)));
        }
    }
}

std::size_t SnippetGridView::numberOfColumns() const {
    return geometry_.columnsForWidth(geometry_.widthForFrame(width()));
}

QWidget* SnippetGridView::sectionView(std::size_t index) const {
    return index < sections_.size() ? sections_[index].view : nullptr;
}

const std::string& SnippetGridView::sectionID(std::size_t index) const {
    // The result is a reference, so an index out of range needs a string that outlives the call. A
    // reference to a real section's ID lasts only until the next reload.
    static const std::string none;
    return index < sections_.size() ? sections_[index].sectionID : none;
}

std::vector<SnippetGridItemView*> SnippetGridView::allItems() const {
    std::vector<SnippetGridItemView*> items;
    for (const Section& section : sections_)
        items.insert(items.end(), section.items.begin(), section.items.end());
    return items;
}

SnippetGridItemView* SnippetGridView::itemWithIdentifier(const std::string& identifier) const {
    for (const Section& section : sections_)
        for (SnippetGridItemView* item : section.items)
            if (item->item() && item->item()->identifier() == identifier) return item;
    return nullptr;
}

} // namespace vtl
