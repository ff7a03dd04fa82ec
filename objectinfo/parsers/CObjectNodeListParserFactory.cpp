/*
 * Maps a document generation to a new parser for its object elements, and the caller must delete
 * the result. A 2.2 document gets the 2.2 parser, which reads it exactly as a 2.1 plug-in
 * document.
 */
#include "objectinfo/parsers/CObjectNodeListParserFactory.h"

#include "objectinfo/parsers/CObjectNodeListParserNormal.h"
#include "objectinfo/parsers/CObjectNodeListParserV22.h"

namespace ObjectInfo {

CObjectNodeListParser* CObjectNodeListParserFactory::GetObjectNodeListParser(
    CDistributeInfo::VERSION version) {
    switch (version) {
        case CDistributeInfo::VERSION_NORMAL:
            return new CObjectNodeListParserNormal();
        case CDistributeInfo::VERSION_20:
            return new CObjectNodeListParserV20();
        case CDistributeInfo::VERSION_21:
            return new CObjectNodeListParserV21();
        case CDistributeInfo::VERSION_21_PLUGIN:
            return new CObjectNodeListParserV21Plugin();
        case CDistributeInfo::VERSION_22:
            return new CObjectNodeListParserV22();
        default:
            // Any other generation has no parser, so callers must check for null before parsing.
            return nullptr;
    }
}

}  // namespace ObjectInfo
