/*
 * Moves values between a DialogForm's items and one IDispatch object's properties by name. Each
 * item method finds its widget, then calls read or write, which resolve the name and invoke the
 * property. fail stores each error, and every later item call returns it at once without touching
 * its widget.
 */
#include "platform/ui/page_exchange.h"

#include "platform/ui/dialog_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace platform::ui {

PageExchange::PageExchange(Direction direction, DialogForm& form, IDispatch* object)
    : m_direction(direction), m_form(form), m_object(object)
{
}

HRESULT PageExchange::fail(HRESULT hr, const QString& description)
{
    // The description and scode are set only while still empty, so the first failure's text and
    // code are the ones kept.
    m_result = hr;
    if (m_failure.bstrDescription.isEmpty()) m_failure.bstrDescription = description;
    if (m_failure.scode == 0) m_failure.scode = hr;
    return hr;
}

HRESULT PageExchange::read(const QString& property, VARTYPE type, Variant* value)
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_object->GetIDsOfNames(GUID_NULL, &property, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return fail(hr, QStringLiteral("The object has no property %1.").arg(property));
    EXCEPINFO excepInfo;
    hr = dispatchInvoke(m_object, id, DISPATCH_PROPERTYGET, {}, value, &excepInfo);
    if (hr == DISP_E_EXCEPTION) {
        // The object's EXCEPINFO is copied in first so that fail keeps its description. A zero
        // scode falls back to the invocation's own result.
        m_failure = excepInfo;
        return fail(excepInfo.scode ? excepInfo.scode : hr, excepInfo.bstrDescription);
    }
    if (FAILED(hr)) return fail(hr, QString());
    // The value is coerced to the requested type, so a property of another type that converts
    // still loads.
    hr = value->changeType(type);
    return FAILED(hr) ? fail(hr, QString()) : S_OK;
}

HRESULT PageExchange::write(const QString& property, const Variant& value)
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = m_object->GetIDsOfNames(GUID_NULL, &property, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return fail(hr, QStringLiteral("The object has no property %1.").arg(property));
    EXCEPINFO excepInfo;
    hr = dispatchInvoke(m_object, id, DISPATCH_PROPERTYPUT, std::span<const Variant>(&value, 1), nullptr,
                        &excepInfo);
    if (hr == DISP_E_EXCEPTION) {
        m_failure = excepInfo;
        return fail(excepInfo.scode ? excepInfo.scode : hr, excepInfo.bstrDescription);
    }
    return FAILED(hr) ? fail(hr, QString()) : S_OK;
}

HRESULT PageExchange::integer(int itemId, const QString& property)
{
    if (FAILED(m_result)) return m_result;
    auto* spin = m_form.itemAs<QSpinBox>(itemId);
    auto* edit = m_form.itemAs<QLineEdit>(itemId);
    // The item may be either a spin box or an edit; an id with neither is an argument error.
    if (!spin && !edit) return fail(E_INVALIDARG, QString());
    if (!saving()) {
        Variant value;
        RETURN_IF_FAILED(read(property, VT_I4, &value));
        if (spin) spin->setValue(value.lVal());
        if (edit) edit->setText(QString::number(value.lVal()));
        return S_OK;
    }
    bool ok = true;
    // Edit text is trimmed first, so " 12 " saves 12, while "12a" clears ok and fails with the
    // page's own message.
    const int number = spin ? spin->value() : edit->text().trimmed().toInt(&ok);
    if (!ok) return fail(DISP_E_TYPEMISMATCH, QStringLiteral("Please enter an integer."));
    return write(property, Variant(std::int32_t(number)));
}

HRESULT PageExchange::radio(int firstItemId, const QString& property)
{
    if (FAILED(m_result)) return m_result;
    QButtonGroup* group = m_form.radioGroupOf(firstItemId);
    if (!group) return fail(E_INVALIDARG, QString());
    const QList<QAbstractButton*> radios = group->buttons();
    if (!saving()) {
        Variant value;
        RETURN_IF_FAILED(read(property, VT_I4, &value));
        const int index = value.lVal();
        // While the group is exclusive, the checked radio cannot be unchecked. Turning exclusivity
        // off lets a value such as 5 on three radios leave all of them unchecked.
        group->setExclusive(false); // so that a value without a radio can check none
        for (int i = 0; i < radios.size(); ++i)
            radios[i]->setChecked(i == index);
        group->setExclusive(true);
        return S_OK;
    }
    // The index is the radio's position in group->buttons(). When nothing is checked,
    // checkedButton is null, the search reaches the end, and nothing is written.
    const auto checked = std::find(radios.begin(), radios.end(), group->checkedButton());
    if (checked == radios.end()) return S_OK; // none chosen: the property keeps its value
    return write(property, Variant(std::int32_t(checked - radios.begin())));
}

HRESULT PageExchange::check(int itemId, const QString& property)
{
    if (FAILED(m_result)) return m_result;
    auto* box = m_form.itemAs<QCheckBox>(itemId);
    if (!box) return fail(E_INVALIDARG, QString());
    if (!saving()) {
        Variant value;
        RETURN_IF_FAILED(read(property, VT_I4, &value));
        box->setChecked(value.lVal() != 0);
        return S_OK;
    }
    return write(property, Variant(bool(box->isChecked())));
}

} // namespace platform::ui
