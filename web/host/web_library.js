// The page's side of the web host (web_page.h): the glue in the page
// (web/page/nebula.js) hands its handlers in as Module.page.
mergeInto(LibraryManager.library, {
  pageShowPicture: function (rgba, width, height) {
    Module.page.showPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  pageTakeInput: function () {
    Module.page.takeInput();
  },
  pageHidden: function () {
    return Module.page.hidden() ? 1 : 0;
  },
  pageAudio: function (samples, frames) {
    Module.page.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), frames);
  },
  pageFinished: function (status) {
    Module.page.finished(status);
  },
});
