/*
 * Registers a URI scheme with WebKit and answers its requests in one callback. The callback asks
 * the handler for an answer and wraps the body in bytes, a stream and a response, each holding a
 * reference to the one before. Each request is finished once, with an error or a response, before
 * the callback returns.
 */
#include "shell/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <optional>
#include <utility>

namespace orvanti::shell {
namespace {

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handler = static_cast<const SchemeHandler*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<SchemeAnswer> answer;
  // Calling an empty std::function would throw into WebKit's C code, so an empty handler is
  // treated like a missing answer.
  if (*handler && uri != nullptr) answer = (*handler)(uri);
  if (!answer) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Nothing to serve at %s",
                                uri != nullptr ? uri : "(no address)");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit may read the stream after this callback returns, so the body moves to the heap; the
  // free function deletes it with the last reference to the bytes.
  auto* body = new std::string(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer->content_type.c_str());
  soup_message_headers_append(headers, "Content-Length",
                              std::to_string(g_bytes_get_size(bytes)).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's own references go here; `headers` is not released, since the response
  // owns it.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void ServeScheme(WebKitWebContext* context, const std::string& scheme,
                 const SchemeHandler* handler) {
  // WebKit keeps the bare pointer and, with no destroy function given, never frees the handler.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), OnSchemeRequest,
                                         const_cast<SchemeHandler*>(handler), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvanti::shell
