#pragma once
// The snippet browser's sectioned grid: asks its data source for sections and item views, stacks
// the sections from the top, each under a header band with its title (and a line, but for the
// first), and lays the items out in rows of equal cells whose number follows the width. All
// geometry comes from SnippetGridGeometry. Sits in a scroll area that follows its height for the
// width; the data source is not owned and detaches itself before it goes.

#include "snippets/SnippetGridGeometry.h"

#include <QWidget>
#include <string>
#include <vector>

namespace vtl {

class SnippetGridItemView;

class SnippetGridDataSource {
public:
    virtual std::size_t numberOfSectionsInGrid() = 0;
    virtual std::string identifierForSection(std::size_t index) = 0;
    virtual std::string titleOfSectionWithID(const std::string& sectionID) = 0;
    virtual std::size_t numberOfItemsInSectionWithID(const std::string& sectionID) = 0;
    // A new item view for the grid to own; null leaves the cell empty.
    virtual SnippetGridItemView* viewForSectionWithID(const std::string& sectionID, std::size_t index) = 0;

protected:
    ~SnippetGridDataSource() = default;
};

class SnippetGridView : public QWidget {
public:
    explicit SnippetGridView(QWidget* parent = nullptr);

    void setDataSource(SnippetGridDataSource* source) { source_ = source; }
    // Asks the data source for everything again.
    void reloadData();
    const SnippetGridGeometry& geometry() const { return geometry_; }
    std::size_t numberOfColumns() const;
    std::size_t numberOfSections() const { return sections_.size(); }
    QWidget* sectionView(std::size_t index) const;
    const std::string& sectionID(std::size_t index) const;
    // Every item view, section by section.
    std::vector<SnippetGridItemView*> allItems() const;
    // The item view showing the snippet, or null.
    SnippetGridItemView* itemWithIdentifier(const std::string& identifier) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section {
        std::string sectionID;
        QWidget* view = nullptr;
        std::vector<SnippetGridItemView*> items;
    };
    std::vector<std::size_t> itemCounts() const;
    void relayOut();

    SnippetGridGeometry geometry_;
    SnippetGridDataSource* source_ = nullptr;
    std::vector<Section> sections_;
    SnippetGridLayout layout_;
};

} // namespace vtl
