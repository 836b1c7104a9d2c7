#include "view/desktop/note/markdown/MarkdownRender.h"

#include "view/desktop/note/markdown/EmojiTable.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace tolvex {

namespace mdrender {

bool shortcodeChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

// ":name:" with a known name becomes its emoji; anything else is left to the
// later rules (autolink also looks at ':').
cmark_node *matchEmoji(cmark_syntax_extension *, cmark_parser *, cmark_node *, unsigned char character,
                       cmark_inline_parser *inline_parser) {
    if (character != ':') {
        return nullptr;
    }
    const int start = cmark_inline_parser_get_offset(inline_parser);
    std::string name;
    int at = start + 1;
    for (;; ++at) {
        const unsigned char c = cmark_inline_parser_peek_at(inline_parser, at);
        if (c == ':' || !shortcodeChar(c)) {
            break;
        }
        name.push_back(static_cast<char>(c));
    }
    if (name.empty() || cmark_inline_parser_peek_at(inline_parser, at) != ':') {
        return nullptr;
    }
    const std::string_view emoji = EmojiTable::find(name);
    if (emoji.empty()) {
        return nullptr;
    }
    cmark_node *node = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(node, std::string(emoji).c_str());
    cmark_inline_parser_set_offset(inline_parser, at + 1);
    return node;
}

cmark_syntax_extension *emojiExtension() {
    static cmark_syntax_extension *ext = [] {
        cmark_syntax_extension *e = cmark_syntax_extension_new("tolvex_emoji");
        cmark_llist *chars = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
                                                reinterpret_cast<void *>(static_cast<uintptr_t>(':')));
        cmark_syntax_extension_set_special_inline_chars(e, chars);
        cmark_syntax_extension_set_match_inline_func(e, matchEmoji);
        return e;
    }();
    return ext;
}

// An image would be fetched by the viewer: show it as a link to its address.
void imagesToLinks(cmark_node *root) {
    std::vector<cmark_node *> images;
    cmark_iter *iter = cmark_iter_new(root);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *n = cmark_iter_get_node(iter);
        if (ev == CMARK_EVENT_ENTER && cmark_node_get_type(n) == CMARK_NODE_IMAGE) {
            images.push_back(n);
        }
    }
    cmark_iter_free(iter);
    for (cmark_node *image : images) {
        cmark_node *link = cmark_node_new(CMARK_NODE_LINK);
        cmark_node_set_url(link, cmark_node_get_url(image));
        cmark_node_set_title(link, cmark_node_get_title(image));
        while (cmark_node *child = cmark_node_first_child(image)) {
            cmark_node_append_child(link, child);
        }
        if (!cmark_node_first_child(link)) {
            cmark_node *text = cmark_node_new(CMARK_NODE_TEXT);
            cmark_node_set_literal(text, cmark_node_get_url(image));
            cmark_node_append_child(link, text);
        }
        cmark_node_replace(image, link);
        cmark_node_free(image);
    }
}

} // namespace mdrender

QString MarkdownRender::toHtml(const QString &markdown) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const int options = CMARK_OPT_DEFAULT;
    cmark_parser *parser = cmark_parser_new(options);
    cmark_parser_attach_syntax_extension(parser, mdrender::emojiExtension());
    for (const char *name : {"table", "strikethrough", "tasklist", "autolink"}) {
        if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, ext);
        }
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
    cmark_node *root = cmark_parser_finish(parser);
    mdrender::imagesToLinks(root);
    char *html = cmark_render_html(root, options, cmark_parser_get_syntax_extensions(parser));
    const QString out = QString::fromUtf8(html);
    std::free(html);
    cmark_node_free(root);
    cmark_parser_free(parser);
    return out;
}

} // namespace tolvex
