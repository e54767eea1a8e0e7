/*
 * Looks up members of a static interface table by dispatch identifier or by case-insensitive name,
 * and maps a member name plus parameter names to identifiers for GetIDsOfNames.
 */
#include "platform/com/TypeInfo.h"

namespace qcom {

namespace {

bool sameName(const char* tableName, QStringView name)
{
    return name.compare(QLatin1String(tableName), Qt::CaseInsensitive) == 0;
}

} // namespace

const MemberDesc* InterfaceDesc::findByDispid(DISPID dispid) const
{
    for (const MemberDesc& m : members)
        if (m.dispid == dispid)
            return &m;
    return nullptr;
}

const MemberDesc* InterfaceDesc::findByName(QStringView name) const
{
    for (const MemberDesc& m : members)
        if (sameName(m.name, name))
            return &m;
    return nullptr;
}

HRESULT getIDsOfNames(const InterfaceDesc& desc, char16_t** names, uint32_t count, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return E_INVALIDARG;
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;

    // A null name is read as an empty one.
    auto view = [](const char16_t* s) { return s ? QStringView(s) : QStringView(); };
    const MemberDesc* member = desc.findByName(view(names[0]));
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->dispid;

    HRESULT status = S_OK;
    const int params = member->argCount();
    // Only argument positions are searched, so a retval cannot be named; an unknown parameter
    // fails the call but later names are still resolved. Example: {"Move", "y"} for Move(x, y)
    // gives {Move's dispid, 1}.
    for (uint32_t i = 1; i < count; ++i) {
        for (int p = 0; p < params; ++p) {
            if (sameName(member->params[p].name, view(names[i]))) {
                ids[i] = p;
                break;
            }
        }
        if (ids[i] == DISPID_UNKNOWN)
            status = DISP_E_UNKNOWNNAME;
    }
    return status;
}

} // namespace qcom
