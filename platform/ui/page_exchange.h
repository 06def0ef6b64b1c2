// Exchanging a property page's items with an object's properties through IDispatch, by property name.
//
// One PageExchange runs in one direction over one object: Load reads each property into its item, Save
// writes each item to its property. The first failure stops the exchange; later calls do nothing and give
// it back. A property put that the object refuses keeps its EXCEPINFO (the text the page shows).
#pragma once

#include "platform/com/dispatch.h"

#include <QString>

namespace platform::ui {

class DialogForm;

class PageExchange {
public:
    enum class Direction { Load, Save };

    PageExchange(Direction direction, DialogForm& form, IDispatch* object);

    bool saving() const { return m_direction == Direction::Save; }

    // An integer in an edit or spin box item.
    HRESULT integer(int itemId, const QString& property);
    // The index of the checked radio in the group of `firstItemId` (in template order); on load a value with
    // no radio of its own checks none.
    HRESULT radio(int firstItemId, const QString& property);
    // A check box as a boolean (any non-zero value checks it).
    HRESULT check(int itemId, const QString& property);

    HRESULT result() const { return m_result; }
    // What the object said when it refused (scode and description), or the page's own text.
    const EXCEPINFO& failure() const { return m_failure; }

private:
    HRESULT read(const QString& property, VARTYPE type, Variant* value);
    HRESULT write(const QString& property, const Variant& value);
    HRESULT fail(HRESULT hr, const QString& description);

    Direction m_direction;
    DialogForm& m_form;
    IDispatch* m_object;
    HRESULT m_result = S_OK;
    EXCEPINFO m_failure;
};

} // namespace platform::ui
