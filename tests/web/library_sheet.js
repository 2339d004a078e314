// The sheet's pixels handed to the page, for the web cases to read.
mergeInto(LibraryManager.library, {
  sheet_drawn: function(pixels, width, height) {
    var bytes = HEAPU8.subarray(pixels, pixels + width * height * 3);
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    window.sheet = {width: width, height: height, rgb: btoa(text)};
  },
});
