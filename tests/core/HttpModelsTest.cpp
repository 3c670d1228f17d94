/*
 * Fixes the defaults of fresh request and response records, and the range of status codes that
 * IsSuccess accepts. A new request is a GET to an empty URL with a JSON content type, no headers
 * and no body. A new response is all zeros and empty values with no error, and it counts as a
 * success only for codes 200 to 299.
 */
#include "HttpRequestModel.h"
#include "HttpResponseModel.h"

#include "../support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Quorvel::Core;

TEST(HttpRequestModel, NewRecordHasDefaults)
{
    const HttpRequestModel request;
    EXPECT_EQ(request.Url, QString());
    EXPECT_EQ(request.Method, QStringLiteral("GET"));
    EXPECT_TRUE(request.Headers.IsEmpty());
    // Body is unset, which is not the same as an empty string; the parser tests show Parse always
    // sets it.
    EXPECT_FALSE(request.Body.has_value());
    EXPECT_EQ(request.ContentType, QStringLiteral("application/json"));
}

TEST(HttpResponseModel, NewRecordHasDefaults)
{
    const HttpResponseModel response;
    EXPECT_EQ(response.StatusCode, 0);
    EXPECT_TRUE(response.StatusText.isEmpty());
    EXPECT_TRUE(response.Headers.IsEmpty());
    EXPECT_TRUE(response.Body.isEmpty());
    EXPECT_EQ(response.DurationMs, 0);
    EXPECT_EQ(response.SizeBytes, 0);
    EXPECT_FALSE(response.ErrorMessage.has_value());
    // Status 0, the default, is not a success.
    EXPECT_FALSE(response.IsSuccess());
}

TEST(HttpResponseModel, IsSuccessOnlyFor2xx)
{
    // Both ends of the 2xx range and the codes just outside it, plus zero, a negative code and a
    // common error code.
    const std::pair<int, bool> cases[] = {
        {199, false}, {200, true}, {299, true}, {300, false}, {0, false}, {-1, false}, {404, false}};
    for (const auto& [status, success] : cases) {
        HttpResponseModel response;
        response.StatusCode = status;
        EXPECT_EQ(response.IsSuccess(), success) << status;
    }
}
