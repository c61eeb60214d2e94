/*
 * Wraps the overview filter's key function, which works on QString, for UTF-8 callers.
 */
#include "snippets/views/SnippetSearchKey.h"

#include "mainwindow/views/OverviewFilterModel.h"

namespace vtl {

std::string snippetSearchKey(std::string_view text) {
    return overviewSearchKey(QString::fromUtf8(text.data(), qsizetype(text.size()))).toStdString();
}

} // namespace vtl
