#pragma once
// COMTopItem: what a most-searched item of a period holds, a text and the
// measure the instance gave it, set once by COMQueryStatistics when it makes
// the item and read through the item's own interface (COMTopKeyword,
// COMTopCollection name the text after what it is).

#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <mutex>
#include <string>

namespace KytoAdmin {

template <class T, class CoClass, class Interface>
class COMTopItem : public VorskCOM::DispatchObject<T, CoClass, Interface, 3, 0> {
public:
    Platform::HRESULT get_Value(double* value) override
    {
        return MethodBoundary(*this, [&] {
            VorskCOM::CheckPointer(value);
            *value = m_Value;
            return Platform::S_OK;
        });
    }

    // Its text and measure, under its lock.
    void SetItem(const std::u16string& text, double value)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        m_Text = text;
        m_Value = value;
    }

protected:
    // The text as a new BSTR; an empty text is an empty BSTR, never a null one.
    Platform::HRESULT GetText(Platform::BSTR* text)
    {
        return MethodBoundary(*this, [&] {
            VorskCOM::CheckPointer(text);
            *text = ValueHelpersDetail::NewBstr(m_Text);
            return Platform::S_OK;
        });
    }

private:
    std::u16string m_Text;
    double m_Value = 0;
};

} // namespace KytoAdmin
