/*
 * Turns a setting into numbered box fields and back, going by the type the value holds rather than
 * by the setting's type text. Both directions must use the same indices, and reading must set the
 * name before the value, because isSecret() looks at the name.
 */
#include "core/model/config_models/ConfigItemAdapter.h"

#include "core/model/RecordValues.h"

namespace tolvex {

std::vector<BoxField> ConfigItemAdapter::write(const ConfigItem &r) const {
    // A std::monostate matches no branch below and leaves this default-constructed, the same form
    // that absent options take.
    BoxValue value;
    if (const auto *b = std::get_if<bool>(&r.value)) {
        value = *b;
    } else if (const auto *i = std::get_if<std::int64_t>(&r.value)) {
        value = *i;
    } else if (const auto *s = std::get_if<QString>(&r.value)) {
        value = r.isSecret() ? record::secret(*s) : BoxValue(*s);
    }
    BoxValue options;
    if (r.options) {
        BoxValue::List list;
        list.reserve(r.options->size());
        for (const ConfigOption &o : *r.options) {
            // Each option is copied into a record of its own, so the list does not depend on r.
            list.emplace_back(std::make_shared<ConfigOption>(o));
        }
        options = std::move(list);
    }
    return {{0, r.name}, {1, r.tips}, {2, r.type}, {3, std::move(value)}, {4, std::move(options)}, {5, r.group}};
}

std::shared_ptr<ConfigItem> ConfigItemAdapter::read(const BoxFields &f) const {
    auto c = std::make_shared<ConfigItem>();
    c->name = f.text(0);
    c->tips = f.text(1);
    c->type = f.text(2);
    if (const BoxValue *v = f.find(3)) {
        if (const auto *b = v->as<bool>()) {
            c->value = *b;
        } else if (const auto *i = v->as<std::int64_t>()) {
            c->value = *i;
        } else if (c->isSecret() && (v->as<QString>() || v->as<QByteArray>())) {
            // This branch must come before the plain text one, or a secret stored as text would be
            // taken as it stands. When secret() returns nothing, the value stays std::monostate
            // and the rest of the setting is still read.
            if (auto s = f.secret(3, false)) {
                c->value = *s;
            }
        } else if (const auto *s = v->as<QString>()) {
            c->value = *s;
        } else {
            f.fail(3);
        }
    }
    if (const BoxValue::List *l = f.optList(4)) {
        std::vector<ConfigOption> options;
        options.reserve(l->size());
        for (const BoxValue &item : *l) {
            const auto *rec = item.record();
            auto *o = rec ? dynamic_cast<const ConfigOption *>(rec->get()) : nullptr;
            if (!o) {
                // fail() must not return, since o is dereferenced next.
                f.fail(4);
            }
            options.push_back(*o);
        }
        // A list that is present but empty still engages options, which keeps it distinct from no
        // list.
        c->options = std::move(options);
    }
    c->group = f.text(5);
    return c;
}

} // namespace tolvex
