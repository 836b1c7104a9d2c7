#pragma once

#include <QString>

namespace tolvex {

// GitHub-flavoured Markdown to HTML through cmark-gfm: tables, strikethrough,
// task lists and autolinks, with an emoji shortcode rule (":smile:") tried
// before the other inline rules. Raw HTML is left out, and images become links
// to their address, so the result never makes anything load.
class MarkdownRender {
public:
    MarkdownRender() = delete;

    static QString toHtml(const QString &markdown);
};

} // namespace tolvex
