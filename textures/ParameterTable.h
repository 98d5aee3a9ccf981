// A texture's parameters as one table of rows: name, field, factory default,
// and what the host sees besides (choices, a hook that hides the parameter,
// state derived from the value). Every host operation on parameters, and the
// factory's defaults, are answered from the rows, so a parameter is written in
// one place. The colour request reads the fields directly and never a row.
#ifndef VEXIL_TEXTURES_PARAMETER_TABLE_H
#define VEXIL_TEXTURES_PARAMETER_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "plugin/OrzaPlugin.h"

namespace vexil {

// The host's int parameters are the record's 32-bit fields.
static_assert(std::is_same_v<int, std::int32_t>);

// The field a parameter reads and writes; its alternative is the parameter's type.
template <typename Record>
using ParameterField = std::variant<float Record::*, std::int32_t Record::*, bool Record::*,
                                    OrzaPlugin::Color Record::*, OrzaPlugin::String Record::*>;

// The factory default, of the same alternative as the field (a text as its characters).
using ParameterDefault = std::variant<float, std::int32_t, bool, OrzaPlugin::Color, const char*>;

// The host's type code of each alternative, in the order of the variants above.
inline constexpr int kParameterTypeCodes[] = {OrzaPlugin::TypeFloat, OrzaPlugin::TypeInt, OrzaPlugin::TypeBool,
                                              OrzaPlugin::TypeColor, OrzaPlugin::TypeString};

template <typename Record>
struct ParameterRow {
    const char* name;
    ParameterField<Record> field;
    ParameterDefault value;
    // The choices of a text, listed to the host from the list field they are copied into.
    std::span<const char* const> choices = {};
    OrzaPlugin::List<OrzaPlugin::String> Record::*choiceList = nullptr;
    // When this answers true the host sees type 0; the value stays readable and writable.
    bool (Record::*hidden)() const = nullptr;
    // Refreshes state that follows the value; runs only when a write changes it.
    void (*derive)(Record&) = nullptr;

    constexpr int type() const { return kParameterTypeCodes[field.index()]; }
    constexpr bool consistent() const {
        return field.index() == value.index() && (choices.empty() == (choiceList == nullptr));
    }
};

// One group of parameters: its name and rows, with every operation the host
// performs on them. Indices are the group's own, from 0; an index past the
// last row, or a value of another type than the row's, names no parameter.
template <typename Record>
class ParameterTable {
public:
    constexpr ParameterTable(const char* group, std::span<const ParameterRow<Record>> rows)
        : group_(group), rows_(rows) {}

    constexpr const char* group() const { return group_; }
    constexpr unsigned int size() const { return static_cast<unsigned int>(rows_.size()); }
    constexpr const ParameterRow<Record>& operator[](unsigned int i) const { return rows_[i]; }

    // Every row's field of the type of its default, every text with its choices,
    // each row at the index its enumerator names (checked by the caller).
    constexpr bool consistent() const {
        for (const ParameterRow<Record>& row : rows_)
            if (!row.consistent()) return false;
        return true;
    }
    constexpr bool at(unsigned int i, const char* name) const {
        return i < size() && std::string_view(rows_[i].name) == std::string_view(name);
    }

    // The host's type code, 0 while the row's hook hides it.
    int type(const Record& record, unsigned int i) const {
        const ParameterRow<Record>& row = rows_[i];
        return row.hidden && (record.*row.hidden)() ? OrzaPlugin::TypeNone : row.type();
    }

    template <typename T>
    bool get(const Record& record, unsigned int i, T& value) const {
        const auto* field = fieldOf<T>(i);
        if (!field) return false;
        value = record.**field;
        return true;
    }

    template <typename T>
    bool set(Record& record, unsigned int i, const T& value) const {
        const auto* field = fieldOf<T>(i);
        if (!field) return false;
        const ParameterRow<Record>& row = rows_[i];
        if constexpr (std::is_arithmetic_v<T>) {
            // A value that derives state and is unchanged recomputes nothing.
            if (row.derive && record.**field == value) return true;
        }
        record.**field = value;  // stored as given: setters never validate
        if (row.derive) row.derive(record);
        return true;
    }

    // A new list of the row's choices, empty for a row without them.
    OrzaPlugin::List<OrzaPlugin::String> choices(const Record& record, unsigned int i) const {
        if (i >= size() || !rows_[i].choiceList) return {};
        return record.*rows_[i].choiceList;
    }

    // The factory's defaults, row by row, with derived state and choice lists.
    void applyDefaults(Record& record) const {
        for (const ParameterRow<Record>& row : rows_) {
            std::visit(
                [&](auto field) {
                    using Field = std::remove_reference_t<decltype(record.*field)>;
                    using Default = std::conditional_t<std::is_same_v<Field, OrzaPlugin::String>, const char*, Field>;
                    record.*field = std::get<Default>(row.value);
                },
                row.field);
            if (row.derive) row.derive(record);
            if (row.choiceList) {
                const auto count = static_cast<std::uint32_t>(row.choices.size());
                OrzaPlugin::List<OrzaPlugin::String> list(count);
                for (std::uint32_t c = 0; c < count; ++c) list[c] = row.choices[c];
                record.*row.choiceList = std::move(list);
            }
        }
    }

private:
    // The member pointer of row i if its type is T; null otherwise.
    template <typename T>
    T Record::*const* fieldOf(unsigned int i) const {
        if (i >= size()) return nullptr;
        return std::get_if<T Record::*>(&rows_[i].field);
    }

    const char* group_;
    std::span<const ParameterRow<Record>> rows_;
};

}  // namespace vexil

#endif  // VEXIL_TEXTURES_PARAMETER_TABLE_H
