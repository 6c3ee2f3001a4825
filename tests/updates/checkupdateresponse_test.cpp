// Strict decoding of the update server's answer.
#include "updates/checkupdateresponse.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// A fragment, not a document: the cases below join it behind a comma and close the outer brace
// themselves. Its three text fields are all that "latest" needs to decode; dropping
// "release_notes" already makes a case fail.
constexpr char kLatest[] = R"("latest": {"version": "1.2.0", "download_url": "/d/a.zip", "release_notes": "n"})";

struct DecodeCase {
    const char *name;
    QByteArray body;
    // Compared with ok() alone, so a row says nothing about the decoded values; CopiesTheFields
    // checks those.
    bool decodes;
};

TEST(CheckUpdateResponse, DecodesOnlyWhatIsWellTyped)
{
    const QByteArray latest(kLatest);
    // Only "update_available" has to be there: without it, or with null, decoding fails, while the
    // other two keys may be absent or null. A key whose value goes unused is still type-checked:
    // "file_size" passes as 12 and fails as "12" or 1.5, yet an unknown key such as "x" may hold
    // anything.
    const DecodeCase cases[] = {
        {"only update_available", R"({"update_available": false})", true},
        {"force null", R"({"update_available": true, "is_force_update": null})", true},
        {"latest null", R"({"update_available": true, "latest": null})", true},
        {"full", "{\"update_available\": true, \"is_force_update\": true, " + latest + "}", true},
        {"unknown keys ignored", "{\"update_available\": true, \"x\": [1], " + latest + "}", true},
        {"missing update_available", R"({"is_force_update": true})", false},
        {"update_available null", R"({"update_available": null})", false},
        {"update_available as text", R"({"update_available": "true"})", false},
        {"force as number", R"({"update_available": true, "is_force_update": 1})", false},
        {"latest as text", R"({"update_available": true, "latest": "1.2.0"})", false},
        {"latest without notes", R"({"update_available": true, "latest": {"version": "1", "download_url": "/d"}})",
         false},
        {"ignored key of the wrong type",
         R"({"update_available": true, "latest": {"version": "1", "download_url": "/d", "release_notes": "",
            "file_size": "12"}})",
         false},
        {"ignored integer key with a fraction",
         R"({"update_available": true, "latest": {"version": "1", "download_url": "/d", "release_notes": "",
            "file_size": 1.5}})",
         false},
        {"ignored keys well typed or null",
         R"({"update_available": true, "latest": {"version": "1", "download_url": "/d", "release_notes": "",
            "file_size": 12, "build_number": null, "published_at": "2025-01-01"}})",
         true},
        {"not an object", R"([true])", false},
        {"not JSON", "update_available=true", false},
    };
    for (const DecodeCase &c : cases) {
        // All rows share one expectation, so the row's name has to come with a failure.
        SCOPED_TRACE(c.name);
        Result<CheckUpdateResponse> decoded = decodeCheckUpdateResponse(c.body);
        // The error is read only when decoding failed; a row that decodes against expectation
        // prints an empty text.
        EXPECT_EQ(decoded.ok(), c.decodes) << (decoded ? "" : decoded.error().detail.toStdString());
    }
}

TEST(CheckUpdateResponse, CopiesTheFields)
{
    Result<CheckUpdateResponse> decoded = decodeCheckUpdateResponse(
        "{\"update_available\": true, \"is_force_update\": true, " + QByteArray(kLatest) + "}");
    // Stops the test here, since the lines below reach through the result.
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->updateAvailable);
    EXPECT_TRUE(decoded->isForceUpdate);
    // A separate check, because a response can decode without "latest", as the "latest null" row
    // shows.
    ASSERT_TRUE(decoded->latest);
    EXPECT_EQ(decoded->latest->version, "1.2.0");
    // The path comes through as it was sent, not joined to a server address.
    EXPECT_EQ(decoded->latest->downloadURL, "/d/a.zip");
    EXPECT_EQ(decoded->latest->releaseNotes, "n");
}

}  // namespace
}  // namespace parlendo
