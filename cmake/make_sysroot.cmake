# cmake -DROOT=... -DPRODUCT_NAME=... -DPRODUCT_VERSION=... -P make_sysroot.cmake
file(MAKE_DIRECTORY "${ROOT}/System/Library/CoreServices"
                    "${ROOT}/Library/Internet Plug-Ins"
                    "${ROOT}/Applications"
                    "${ROOT}/usr/bin" "${ROOT}/usr/sbin" "${ROOT}/tmp")
set(plist "${ROOT}/System/Library/CoreServices/SystemVersion.plist")
file(WRITE "${plist}.new" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
	<key>ProductBuildVersion</key>
	<string>13F1911</string>
	<key>ProductCopyright</key>
	<string>1983-2015 Apple Inc.</string>
	<key>ProductName</key>
	<string>${PRODUCT_NAME}</string>
	<key>ProductUserVisibleVersion</key>
	<string>${PRODUCT_VERSION}</string>
	<key>ProductVersion</key>
	<string>${PRODUCT_VERSION}</string>
</dict>
</plist>
")
file(COPY_FILE "${plist}.new" "${plist}" ONLY_IF_DIFFERENT)
file(REMOVE "${plist}.new")
