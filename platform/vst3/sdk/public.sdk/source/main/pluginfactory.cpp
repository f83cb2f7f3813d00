/*
 * Holds the classes a plug-in module offers, describes them to the host and creates their
 * instances. Narrow registrations are widened on entry, so the list has a single record form, and
 * the class info calls convert it back to the form asked for. Hosts read the descriptions by
 * index, in order of registration, but create instances by class ID through the registered
 * function and its context.
 */
#include "public.sdk/source/main/pluginfactory.h"

#include "pluginterfaces/base/ustring.h"

#include <cstring>

namespace Steinberg {

IPluginFactory* gPluginFactory = nullptr;

namespace {

// strncpy leaves no terminator when the source fills the space, so the last byte is set by hand: a
// size of 8 keeps at most 7 characters. The size must be at least 1.
void copyAscii(char8* destination, const char8* source, size_t size)
{
    std::strncpy(destination, source, size - 1);
    destination[size - 1] = 0;
}

void narrow(char8* destination, const char16* source, int32 size)
{
    // UString is built over a writable buffer, hence the cast; the source is only read. The added
    // 1 counts the terminator.
    UString(const_cast<char16*>(source), tstrlen(source) + 1).toAscii(destination, size);
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info)
    : factoryInfo(info){FUNKNOWN_CTOR}

      CPluginFactory::~CPluginFactory()
{
    // Another factory may have taken the global pointer; it is cleared only when it would
    // otherwise dangle.
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
    FUNKNOWN_DTOR
}

IMPLEMENT_REFCOUNT(CPluginFactory)

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj)
{
    // Each macro returns from the function on a match, after adding a reference, so the lines
    // below them run only when no interface matched. FUnknown is answered through IPluginFactory,
    // which gives it one definite base pointer.
    QUERY_INTERFACE(_iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(_iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(_iid, obj, IPluginFactory3::iid, IPluginFactory3)
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IPluginFactory)
    *obj = nullptr;
    return kNoInterface;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction createFunc, void* context)
{
    if (!info || !createFunc)
        return false;
    // The older record has no flags, subcategories, vendor or versions, so they become 0 and empty
    // text, and the next overload does the widening.
    PClassInfo2 info2(info->cid, info->cardinality, info->category, info->name, 0, "", "", "", "");
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context)
{
    if (!info || !createFunc)
        return false;
    PClassInfoW wide;
    wide.fromAscii(*info);
    // The record is copied, so the caller's may go away after the call. The context is kept as a
    // bare pointer and has to stay valid for as long as instances can be created.
    classes.push_back({wide, createFunc, context});
    return true;
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context)
{
    if (!info || !createFunc)
        return false;
    // A class ID is not checked for duplicates: both entries count in countClasses, while
    // createInstance uses the first.
    classes.push_back({*info, createFunc, context});
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    for (const auto& entry : classes)
        if (FUID::fromTUID(entry.info.cid) == cid)
            return true;
    return false;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfoW& w = classes[index].info;
    std::memcpy(info->cid, w.cid, sizeof(TUID));
    info->cardinality = w.cardinality;
    // The category is narrow even in the wide record and is copied directly; the name is UTF-16
    // and needs converting.
    copyAscii(info->category, w.category, PClassInfo::kCategorySize);
    narrow(info->name, w.name, PClassInfo::kNameSize);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfoW& w = classes[index].info;
    std::memcpy(info->cid, w.cid, sizeof(TUID));
    info->cardinality = w.cardinality;
    copyAscii(info->category, w.category, PClassInfo::kCategorySize);
    narrow(info->name, w.name, PClassInfo::kNameSize);
    info->classFlags = w.classFlags;
    copyAscii(info->subCategories, w.subCategories, PClassInfo2::kSubCategoriesSize);
    narrow(info->vendor, w.vendor, PClassInfo2::kVendorSize);
    narrow(info->version, w.version, PClassInfo2::kVersionSize);
    narrow(info->sdkVersion, w.sdkVersion, PClassInfo2::kVersionSize);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = classes[index].info;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    // The output pointer is already null here, so a bad ID, an unknown class or a failed creation
    // leaves no stale pointer with the caller.
    if (!cid || !iid)
        return kInvalidArgument;
    for (const auto& entry : classes) {
        // The ID is typed as a string but holds raw bytes that may include zeros, so its full
        // fixed size is compared.
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = entry.createFunc(entry.context);
        if (!instance)
            return kOutOfMemory;
        // The creator's reference is handed over to the interface asked for, or dropped.
        const tresult result = instance->queryInterface(iid, obj);
        // On success the count goes from 1 to 2 in queryInterface and back to 1, held by the
        // caller. On failure it drops from 1 to 0, which frees the instance.
        instance->release();
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    return kNoInterface;
}

// The context is neither stored nor referenced, and the result tells the host so.
tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/) { return kNotImplemented; }

} // namespace Steinberg
