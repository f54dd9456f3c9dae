// Building controls under their names (the object names the settings walk, the run and the tests find them
// by), with their captions, for every window.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>

namespace kc::gui::named_widgets {

inline QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

template <class W> W* Named(W* widget, const char16_t* name)
{
    widget->setObjectName(S(name));
    return widget;
}

inline QPushButton* Button(QWidget* parent, const char16_t* name, const char16_t* caption)
{
    auto* button = Named(new QPushButton(S(caption), parent), name);
    button->setAutoDefault(false);
    return button;
}

inline QCheckBox* Check(QWidget* parent, const char16_t* name, const char16_t* caption, bool checked = false)
{
    auto* box = Named(new QCheckBox(S(caption), parent), name);
    box->setChecked(checked);
    return box;
}

inline QRadioButton* Radio(QWidget* parent, const char16_t* name, const char16_t* caption, bool checked = false)
{
    auto* radio = Named(new QRadioButton(S(caption), parent), name);
    radio->setChecked(checked);
    return radio;
}

// fixedWidth > 0 keeps a number box narrow, so the rows keep their grouping.
inline QLineEdit* Edit(QWidget* parent, const char16_t* name, const char16_t* text, int fixedWidth = 0)
{
    auto* edit = Named(new QLineEdit(S(text), parent), name);
    if (fixedWidth > 0)
        edit->setFixedWidth(fixedWidth);
    return edit;
}

inline QPlainTextEdit* TextBox(QWidget* parent, const char16_t* name)
{
    return Named(new QPlainTextEdit(parent), name);
}

inline QLabel* Label(QWidget* parent, const char16_t* text)
{
    return new QLabel(S(text), parent);
}

} // namespace kc::gui::named_widgets
