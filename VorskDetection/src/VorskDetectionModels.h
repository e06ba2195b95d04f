#pragma once
// The library's two built-in models and the classifiers built on them.
//
// The models' bytes are compiled into the library (generated from
// CHAR.bin and LANG.bin by the model trainer). They are loaded once, on
// first use, and must load and be consumed whole: a model that does not is
// never used, and every call that needs it raises DetectionException.

#include <VorskDetection/VorskDetectionExport.h>

#include "VorskClassData.h"

#include <VorskBase/VorskLanguageID.h>
#include <VorskCharset/VorskCharsetID.h>

#include <string>

namespace VorskDetectionImpl {

VORSKDETECTION_EXPORT extern const unsigned char CharsetModelBlob[];
VORSKDETECTION_EXPORT extern const unsigned int CharsetModelBlobSize;
VORSKDETECTION_EXPORT extern const unsigned char LanguageModelBlob[];
VORSKDETECTION_EXPORT extern const unsigned int LanguageModelBlobSize;

class VORSKDETECTION_EXPORT Models {
public:
    static const Models& Instance();

    // The charset model "CHAR" and the language model "LANG"; each raises
    // DetectionException when its blob did not load whole.
    const ClassData& CharsetModel() const;
    const ClassData& LanguageModel() const;

private:
    Models();

    ClassData m_Charset;
    ClassData m_Language;
    bool m_CharsetLoaded;
    bool m_LanguageLoaded;
};

// Whether a model blob loads into `model` and is consumed to its last byte.
VORSKDETECTION_EXPORT bool LoadWhole(ClassData& model, const unsigned char* blob, unsigned int size);

// The charset of the buffer's bytes from its read position (at most
// min(length, 65536) of them, read twice at most), and whether the guess
// is sure.
VORSKDETECTION_EXPORT void ClassifyCharset(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET& charset, bool& sure,
                                           unsigned length);

// The language model's verdict on UTF-8 text (at most min(length, 65536)
// bytes of it): the best class and score, the second score, whether the
// guess is sure, and the second class (the best one when sure).
struct VORSKDETECTION_EXPORT LanguageVerdict {
    int best = -1;
    float bestScore = 0;
    bool sure = false;
    int second = -1;
    float secondScore = 0;
};
VORSKDETECTION_EXPORT LanguageVerdict ClassifyLanguage(const std::string& text, unsigned length);

// The language of a class of the language model.
VORSKDETECTION_EXPORT Vorsk::LANGUAGE LanguageOfClass(int index);

// The language of UTF-8 text when the model is sure of it; 0 when it is
// not, or when the text is empty.
VORSKDETECTION_EXPORT Vorsk::LANGUAGE SureLanguage(const std::string& text, unsigned length);

} // namespace VorskDetectionImpl
