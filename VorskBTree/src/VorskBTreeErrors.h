#pragma once
// The tree's catalogue messages: module "VorskBTree", the tree's file name
// as %1, the raising source position.

#include <VorskBTree/VorskBTreeMessageIds.h>
#include <VorskBase/VorskMessageInfo.h>

#define VORSK_BTREE_MESSAGE(messageId, fileName) \
    ::Vorsk::MakeMessage(::VorskBTree::BTreeMessages::MODULE, (messageId), __FILE__, __LINE__, (fileName))
