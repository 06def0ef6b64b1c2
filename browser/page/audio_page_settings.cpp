// The settings helpers the derived pages load and save their bag values with.
#include "browser/page/audio_page.h"

bool CAudioPage::ReadAs(IPropertyBag* bag, const QString& name, Variant& value, VARTYPE type,
                        IErrorLog* errorLog)
{
    return SUCCEEDED(bag->Read(name, &value, errorLog)) && SUCCEEDED(value.changeType(type));
}

CAudioPage::PageSubSection::PageSubSection(IPropertyBag* bag, const QString& subSection)
    : m_bag(ComPtr<IPropertyBag>(bag).as<IVYKBag>())
{
    if (m_bag) m_bag->put_SubSection(subSection);
}

CAudioPage::PageSubSection::~PageSubSection()
{
    if (m_bag) m_bag->put_SubSection(QString());
}
