// The front end's files over real loopback HTTP: the build's hashed files
// travel compressed to browsers that take it and are kept by them; the page
// itself never is.
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/assets.hpp"
#include "web/static_files.hpp"
#include "web/web_testing.hpp"

namespace ov {
namespace {

using test::Client;
using test::HttpReply;

// The empty answer means the file goes out as it is. Weights are compared before preference:
// "br;q=0.5, gzip;q=0.8" gives gzip since 0.8 beats 0.5, while equal weights of 0.8 give br. A
// star speaks only for the forms not named, so "gzip, *;q=0" still gives gzip, and q=0 rules a
// form out.
TEST(AcceptEncoding, TheFormTakenIsTheOneWeighedHighestBrotliOnATie) {
  struct Case {
    std::string accept, chosen;
  } cases[] = {
      {"", ""},
      {"gzip, deflate", "gzip"},           // Chromium over plain HTTP
      {"gzip, deflate, br, zstd", "br"},   // and over HTTPS
      {"br;q=0, gzip", "gzip"},
      {"gzip;q=0", ""},
      {"identity", ""},
      {"*", "br"},
      {"*;q=0", ""},
      {"gzip, *;q=0", "gzip"},
      {"br;q=0.5, gzip;q=0.8", "gzip"},
      {"br;q=0.8, gzip;q=0.8", "br"},
      {"GZIP", "gzip"},
      {"x-gzip", "gzip"},
      {" br ; q=1.0 ", "br"},
      {"br;q=1.5, gzip", "gzip"},  // no q value: the item is passed over
      {"br;level=5", ""},
      {"deflate", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(web::chosen_encoding(c.accept), c.chosen) << c.accept;
}

std::string gunzip(std::string_view packed) {
  z_stream z{};
  // 15 is zlib's largest window and 16 more accepts a gzip wrapper only, so a bare deflate or zlib
  // stream fails here instead of passing as gzip.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out;
  char chunk[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  // Each round refills the one chunk. A truncated input ends the loop too: with no progress
  // possible inflate returns Z_BUF_ERROR, not Z_OK, and the check for Z_STREAM_END below fails.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is what inflate left unused, so the last, partly filled chunk adds only its real
    // bytes.
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

// The one-shot decoder cannot grow its output, so the caller passes the expected size; a stream
// that unpacks to more is reported as a failure.
std::string unbrotli(std::string_view packed, size_t size) {
  std::string out(size, '\0');
  // Capacity going in, bytes written coming out. The resize below then makes a short result differ
  // from the expected text.
  size_t got = size;
  EXPECT_EQ(BrotliDecoderDecompress(packed.size(), reinterpret_cast<const uint8_t*>(packed.data()), &got,
                                    reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(got);
  return out;
}

// The largest embedded file that is hashed (and, with `compressed`, has
// compressed forms); none on the placeholder page.
const platform::EmbeddedAsset* largest(bool compressed) {
  const platform::EmbeddedAsset* found = nullptr;
  // Taken by reference because the address outlives the loop. The strict comparison keeps the
  // first of two files of equal size.
  for (const auto& asset : platform::embedded_assets())
    if (asset.hashed && (!compressed || asset.gzip.begin) && (!found || asset.bytes().size() > found->bytes().size()))
      found = &asset;
  return found;
}

class PageFiles : public test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    for (const auto& asset : platform::embedded_assets())
      if (std::string_view(asset.path).ends_with(".woff2") && asset.hashed) font = &asset;
    // Skipping in SetUp keeps the test bodies from running, so they may dereference both pointers
    // unchecked; script was already chosen when the fixture was constructed.
    if (!script || !font) GTEST_SKIP() << "the placeholder page has no hashed files";
    start_server();
  }
  HttpReply get(std::string_view path, std::string_view accept = {}) {
    // An empty accept adds no Accept-Encoding line at all, rather than one with an empty value.
    std::string headers = accept.empty() ? "" : "Accept-Encoding: " + std::string(accept) + "\r\n";
    return call("GET", path, {}, {}, nullptr, headers);
  }

  const platform::EmbeddedAsset* script = largest(true);
  const platform::EmbeddedAsset* font = nullptr;
};

TEST_F(PageFiles, TheHashedScriptTravelsInTheFormTheBrowserTakesAndIsKeptForGood) {
  const std::string whole(script->bytes());
  struct Case {
    std::string accept, encoding;
  } cases[] = {{"", ""}, {"gzip, deflate", "gzip"}, {"gzip, deflate, br", "br"}, {"br;q=0, gzip", "gzip"}, {"identity", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept);
    HttpReply reply = get(script->path, c.accept);
    ASSERT_EQ(reply.status, 200);
    // largest() picks by size, not type, so this holds while the biggest hashed file with
    // compressed forms is a script.
    EXPECT_EQ(reply.header("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(reply.header("Cache-Control"), "public, max-age=31536000, immutable");
    // Expected on the uncompressed reply as well, or a cache could hand that copy to everyone.
    EXPECT_EQ(reply.header("Vary"), "Accept-Encoding") << "a cache keeps one copy per form";
    EXPECT_EQ(reply.header("Content-Encoding"), c.encoding);
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
    if (c.encoding.empty()) { EXPECT_EQ(reply.body, whole); }
    if (c.encoding == "gzip") { EXPECT_EQ(gunzip(reply.body), whole); }
    if (c.encoding == "br") { EXPECT_EQ(unbrotli(reply.body, whole.size()), whole); }
    // Guards against a form that decodes correctly but saves little.
    if (!c.encoding.empty()) { EXPECT_LT(reply.body.size(), whole.size() / 2); }
  }
}

TEST_F(PageFiles, FontsAreKeptAsTheyAreAndThePageIsFetchedAnewOnEveryLoad) {
  HttpReply kept = get(font->path, "gzip, deflate, br");
  EXPECT_EQ(kept.header("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(kept.header("Content-Encoding"), "") << "woff2 is compressed already";
  // Only one form is served, so caches need not keep copies apart by encoding.
  EXPECT_EQ(kept.header("Vary"), "");
  EXPECT_EQ(kept.body, font->bytes());
  for (std::string_view path : {"/", "/index.html", "/servers/abc", "/icon.svg", "/assets/"}) {
    SCOPED_TRACE(path);
    HttpReply page = get(path, "gzip, deflate, br");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Cache-Control"), "no-store") << "a new version of the app loads at once";
    EXPECT_EQ(page.header("Content-Encoding"), "");
  }
  // a hashed file of another build is not there, and that is not kept either:
  // the build that has it may come back
  HttpReply gone = get("/assets/gone-AAAAAAAA.js", "gzip, deflate, br");
  // Unlike /servers/abc, which answers 200, a missing script must not be answered with a page the
  // browser would try to run.
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.header("Cache-Control"), "no-store");
  EXPECT_EQ(gone.header("Content-Encoding"), "");
  // the window reads the same embedded files as they are
  EXPECT_EQ(platform::find_asset(script->path)->bytes(), script->bytes());
}

}  // namespace
}  // namespace ov
