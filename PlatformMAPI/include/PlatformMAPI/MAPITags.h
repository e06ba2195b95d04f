#pragma once
// The property tags the mail library reads, with the platform's numbers.
// A text property has an 8-bit form (_A, PT_STRING8) and a Unicode form
// (_W, PT_UNICODE); the plain name is the Unicode form.

#include <PlatformMAPI/MAPIDefs.h>

#include <cstdint>

namespace Platform {

#define PLATFORM_MAPI_TEXT_TAG(name, id)                                        \
    inline constexpr std::uint32_t name##_A = PROP_TAG(PT_STRING8, id);         \
    inline constexpr std::uint32_t name##_W = PROP_TAG(PT_UNICODE, id);         \
    inline constexpr std::uint32_t name = name##_W

// Every object.
inline constexpr std::uint32_t PR_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFF);
inline constexpr std::uint32_t PR_OBJECT_TYPE = PROP_TAG(PT_LONG, 0x0FFE);
inline constexpr std::uint32_t PR_RECORD_KEY = PROP_TAG(PT_BINARY, 0x0FF9);
inline constexpr std::uint32_t PR_INSTANCE_KEY = PROP_TAG(PT_BINARY, 0x0FF6);
inline constexpr std::uint32_t PR_PARENT_ENTRYID = PROP_TAG(PT_BINARY, 0x0E09);
inline constexpr std::uint32_t PR_LAST_MODIFICATION_TIME = PROP_TAG(PT_SYSTIME, 0x3008);
inline constexpr std::uint32_t PR_CREATION_TIME = PROP_TAG(PT_SYSTIME, 0x3007);
PLATFORM_MAPI_TEXT_TAG(PR_DISPLAY_NAME, 0x3001);
PLATFORM_MAPI_TEXT_TAG(PR_ADDRTYPE, 0x3002);
PLATFORM_MAPI_TEXT_TAG(PR_EMAIL_ADDRESS, 0x3003);
PLATFORM_MAPI_TEXT_TAG(PR_COMMENT, 0x3004);

// Stores.
inline constexpr std::uint32_t PR_STORE_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFB);
inline constexpr std::uint32_t PR_STORE_SUPPORT_MASK = PROP_TAG(PT_LONG, 0x340D);
inline constexpr std::uint32_t PR_RESOURCE_FLAGS = PROP_TAG(PT_LONG, 0x3009);
inline constexpr std::uint32_t PR_IPM_SUBTREE_ENTRYID = PROP_TAG(PT_BINARY, 0x35E0);
inline constexpr std::uint32_t PR_MAILBOX_OWNER_ENTRYID = PROP_TAG(PT_BINARY, 0x661B);
inline constexpr std::uint32_t PR_TEST_LINE_SPEED = PROP_TAG(PT_BINARY, 0x662B);
inline constexpr std::uint32_t PR_STORE_OFFLINE = PROP_TAG(PT_BOOLEAN, 0x6632);

// Folders and their tables.
inline constexpr std::uint32_t PR_LONGTERM_ENTRYID_FROM_TABLE = PROP_TAG(PT_BINARY, 0x6670);
inline constexpr std::uint32_t PR_RIGHTS = PROP_TAG(PT_LONG, 0x6639);
inline constexpr std::uint32_t PR_ACL_TABLE = PROP_TAG(PT_OBJECT, 0x3FE0);
inline constexpr std::uint32_t PR_MEMBER_ID = PROP_TAG(PT_I8, 0x6671);
PLATFORM_MAPI_TEXT_TAG(PR_MEMBER_NAME, 0x6672);
inline constexpr std::uint32_t PR_MEMBER_RIGHTS = PROP_TAG(PT_LONG, 0x6673);
inline constexpr std::uint32_t PR_CONTAINER_CLASS_W = PROP_TAG(PT_UNICODE, 0x3613);
inline constexpr std::uint32_t PR_SUBFOLDERS = PROP_TAG(PT_BOOLEAN, 0x360A);
inline constexpr std::uint32_t PR_CONTENT_COUNT = PROP_TAG(PT_LONG, 0x3602);

// Messages.
PLATFORM_MAPI_TEXT_TAG(PR_SUBJECT, 0x0037);
PLATFORM_MAPI_TEXT_TAG(PR_DISPLAY_TO, 0x0E04);
PLATFORM_MAPI_TEXT_TAG(PR_DISPLAY_CC, 0x0E03);
PLATFORM_MAPI_TEXT_TAG(PR_DISPLAY_BCC, 0x0E02);
PLATFORM_MAPI_TEXT_TAG(PR_SENDER_NAME, 0x0C1A);
PLATFORM_MAPI_TEXT_TAG(PR_CONVERSATION_TOPIC, 0x0070);
PLATFORM_MAPI_TEXT_TAG(PR_MESSAGE_CLASS, 0x001A);
PLATFORM_MAPI_TEXT_TAG(PR_SENDER_EMAIL_ADDRESS, 0x0C1F);
PLATFORM_MAPI_TEXT_TAG(PR_SENDER_ADDRTYPE, 0x0C1E);
PLATFORM_MAPI_TEXT_TAG(PR_BODY, 0x1000);
inline constexpr std::uint32_t PR_RTF_COMPRESSED = PROP_TAG(PT_BINARY, 0x1009);
inline constexpr std::uint32_t PR_MESSAGE_DELIVERY_TIME = PROP_TAG(PT_SYSTIME, 0x0E06);
inline constexpr std::uint32_t PR_START_DATE = PROP_TAG(PT_SYSTIME, 0x0060);
inline constexpr std::uint32_t PR_MESSAGE_CODEPAGE = PROP_TAG(PT_LONG, 0x3FFD);
inline constexpr std::uint32_t PR_MESSAGE_FLAGS = PROP_TAG(PT_LONG, 0x0E07);
inline constexpr std::uint32_t PR_MESSAGE_SIZE = PROP_TAG(PT_LONG, 0x0E08);
inline constexpr std::uint32_t PR_HASATTACH = PROP_TAG(PT_BOOLEAN, 0x0E1B);

// Attachments.
inline constexpr std::uint32_t PR_ATTACH_NUM = PROP_TAG(PT_LONG, 0x0E21);
inline constexpr std::uint32_t PR_ATTACH_METHOD = PROP_TAG(PT_LONG, 0x3705);
PLATFORM_MAPI_TEXT_TAG(PR_ATTACH_LONG_FILENAME, 0x3707);
PLATFORM_MAPI_TEXT_TAG(PR_ATTACH_FILENAME, 0x3704);
PLATFORM_MAPI_TEXT_TAG(PR_ATTACH_LONG_PATHNAME, 0x370D);
PLATFORM_MAPI_TEXT_TAG(PR_ATTACH_PATHNAME, 0x3708);
PLATFORM_MAPI_TEXT_TAG(PR_ATTACH_MIME_TAG, 0x370E);
inline constexpr std::uint32_t PR_ATTACH_DATA_BIN = PROP_TAG(PT_BINARY, 0x3701);
inline constexpr std::uint32_t PR_ATTACH_DATA_OBJ = PROP_TAG(PT_OBJECT, 0x3701);
inline constexpr std::uint32_t PR_ATTACH_SIZE = PROP_TAG(PT_LONG, 0x0E20);
inline constexpr std::uint32_t PR_ATTACHMENT_HIDDEN = PROP_TAG(PT_BOOLEAN, 0x7FFE);

// Address book entries.
inline constexpr std::uint32_t PR_EMS_AB_ASSOC_NT_ACCOUNT = PROP_TAG(PT_BINARY, 0x8027);
inline constexpr std::uint32_t PR_EMS_AB_PROXY_ADDRESSES_A = PROP_TAG(PT_MV_STRING8, 0x800F);
inline constexpr std::uint32_t PR_EMS_AB_PROXY_ADDRESSES_W = PROP_TAG(PT_MV_UNICODE, 0x800F);
inline constexpr std::uint32_t PR_EMS_AB_PROXY_ADDRESSES = PR_EMS_AB_PROXY_ADDRESSES_W;

// Profiles.
PLATFORM_MAPI_TEXT_TAG(PR_PROFILE_NAME, 0x3D12);
inline constexpr std::uint32_t PR_DEFAULT_PROFILE = PROP_TAG(PT_BOOLEAN, 0x3D04);
inline constexpr std::uint32_t PR_PROFILE_HOME_SERVER = PROP_TAG(PT_STRING8, 0x6602);

#undef PLATFORM_MAPI_TEXT_TAG

// Property sets of named properties.
// {0006200A-0000-0000-C000-000000000046}: journal entries.
inline constexpr GUID PSETID_Log = {0x0006200A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00062003-0000-0000-C000-000000000046}: tasks.
inline constexpr GUID PSETID_Task = {0x00062003, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020329-0000-0000-C000-000000000046}: the public strings.
inline constexpr GUID PS_PUBLIC_STRINGS = {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The header fields of internet mail, each named by its lower-case name.
inline constexpr GUID PS_INTERNET_HEADERS = {0x00020386, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The journal entry's start and the task's due date.
inline constexpr std::int32_t dispidLogStart = 0x8706;
inline constexpr std::int32_t dispidTaskDueDate = 0x8105;

} // namespace Platform
