// The bodies the tests expect, written out independently of the library:
// the multipart framing and a DIME reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const std::string Boundary = "Qr4G823s23d---<<><><<<>--7d118e0536";
const std::string FirstBoundaryLine = "--" + Boundary + "\r\n";       // 39 bytes
const std::string NextBoundaryLine = "\r\n--" + Boundary + "\r\n";    // 41 bytes
const std::string ClosingBoundaryLine = "\r\n--" + Boundary + "--\r\n"; // 43 bytes

struct ExpectedPart {
    std::string name;
    std::string content;
    bool isFile = false;
    std::string fileName;
    std::string type;
};

// A multipart body as the client must send it.
inline std::string multipartBody(const std::vector<ExpectedPart>& parts)
{
    std::string body;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ExpectedPart& part = parts[i];
        body += i == 0 ? FirstBoundaryLine : NextBoundaryLine;
        body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
        if (part.isFile)
            body += "; filename=\"" + part.fileName + "\"\r\nContent-Type: " + part.type;
        body += "\r\n\r\n" + part.content;
    }
    return body + ClosingBoundaryLine;
}

// One DIME record as read back from the wire.
struct DimeRecord {
    unsigned flags = 0;
    unsigned typeFormat = 0;
    std::string id;
    std::string type;
    std::string data;
};

// Walks a DIME message record by record: header fields big-endian, options
// empty, ID, TYPE and data each followed by zero padding to a multiple of 4.
// Returns false (with the reason) on any departure from that.
inline bool readDime(const std::string& bytes, std::vector<DimeRecord>& records, std::string& problem)
{
    size_t at = 0;
    auto number = [&](size_t offset, int width) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + offset + size_t(i)]);
        return value;
    };
    auto field = [&](uint32_t length, std::string& out) {
        size_t padded = (length + 3u) / 4u * 4u;
        if (at + padded > bytes.size())
            return false;
        out = bytes.substr(at, length);
        for (size_t i = length; i < padded; ++i) {
            if (bytes[at + i] != '\0')
                return false;
        }
        at += padded;
        return true;
    };
    while (at < bytes.size()) {
        if (bytes.size() - at < 12) {
            problem = "a record header cut short at " + std::to_string(at);
            return false;
        }
        DimeRecord record;
        record.flags = static_cast<unsigned char>(bytes[at]);
        record.typeFormat = static_cast<unsigned char>(bytes[at + 1]);
        uint32_t options = number(2, 2), idLength = number(4, 2), typeLength = number(6, 2),
                 dataLength = number(8, 4);
        at += 12;
        if (options != 0) {
            problem = "options in record " + std::to_string(records.size());
            return false;
        }
        if (!field(idLength, record.id) || !field(typeLength, record.type) || !field(dataLength, record.data)) {
            problem = "a field of record " + std::to_string(records.size()) + " cut short or badly padded";
            return false;
        }
        records.push_back(record);
    }
    return true;
}
