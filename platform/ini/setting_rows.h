#pragma once
// A settings section as a table of rows: one key a row, with its type, its default and the
// control or variable of the program's object that holds it while the program runs.
#include <QVariant>
#include <algorithm>
#include <climits>

template <class Object, class Type>
struct SettingRow {
    const char *key;
    Type type;
    QVariant fixedDefault;
    QVariant (*runDefault)(const Object &); // when set, the default comes from the run instead
    // Puts a value read (or the default) into its place, as the user changing it would.
    void (*load)(Object &, const QVariant &);
    // The value the close writes; null: read at start, never written.
    QVariant (*store)(const Object &);

    QVariant defaultFor(const Object &object) const { return runDefault ? runDefault(object) : fixedDefault; }
};

// The rows that both programs make, from a pointer to the member that holds the value. Type needs
// the kinds Integer, Boolean and Text.
template <class Row>
struct SettingRows {
    using Type = decltype(Row::type);

    // A number read limited to Min..Max.
    template <auto Variable, qint64 Min = INT_MIN, qint64 Max = INT_MAX>
    static Row integerVariable(const char *key, int def)
    {
        return {key, Type::Integer, def, nullptr,
                [](auto &o, const QVariant &v) { o.*Variable = int(std::clamp<qint64>(v.toLongLong(), Min, Max)); },
                [](const auto &o) -> QVariant { return o.*Variable; }};
    }

    template <auto Variable>
    static Row textVariable(const char *key, const QString &def)
    {
        return {key, Type::Text, def, nullptr, [](auto &o, const QVariant &v) { o.*Variable = v.toString(); },
                [](const auto &o) -> QVariant { return o.*Variable; }};
    }

    // Put in through the box, limited to the box's range; written as the box's value, so text
    // that is no number writes the minimum.
    template <auto Box>
    static Row spinBox(const char *key, int def)
    {
        return {key, Type::Integer, def, nullptr,
                [](auto &o, const QVariant &v) {
                    (o.*Box)->setValue(int(std::clamp<qint64>(v.toLongLong(), (o.*Box)->minimum(), (o.*Box)->maximum())));
                },
                [](const auto &o) -> QVariant { return (o.*Box)->value(); }};
    }

    // A check box or a check-mark menu item.
    template <auto Item>
    static Row checkBox(const char *key, bool def)
    {
        return {key, Type::Boolean, def, nullptr, [](auto &o, const QVariant &v) { (o.*Item)->setChecked(v.toBool()); },
                [](const auto &o) -> QVariant { return (o.*Item)->isChecked(); }};
    }
};
